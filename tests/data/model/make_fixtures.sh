#!/bin/sh
# Makes content.bin: the uncompressed content stream of a page that ghostscript draws
# (text, paths, colours, an inline image), used to feed the lexer real-world token runs.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
cat > "$tmp/page.ps" <<'PS'
%!PS
/Helvetica findfont 14 scalefont setfont
72 700 moveto (Hello \(nested\) world) show
0.2 0.4 0.6 setrgbcolor
newpath 100 100 moveto 200 300 lineto 300 100 200 50 150 75 curveto closepath fill
1 0 0 setrgbcolor 3 setlinewidth [4 2] 0 setdash
50 50 400 400 rectstroke
gsave 300 500 translate 40 40 scale
8 8 8 [8 0 0 -8 0 8] {<00ff00ff00ff00ff ff00ff00ff00ff00 00ff00ff00ff00ff ff00ff00ff00ff00
00ff00ff00ff00ff ff00ff00ff00ff00 00ff00ff00ff00ff ff00ff00ff00ff00>} image grestore
/Times-Roman findfont 10 scalefont setfont
0 1 20 { dup 20 mul 100 add 600 moveto (line) show } for
showpage
PS
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dCompressPages=false -o "$tmp/page.pdf" "$tmp/page.ps"
qpdf --qdf --object-streams=disable "$tmp/page.pdf" "$tmp/qdf.pdf"
python3 - "$tmp/qdf.pdf" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
# The page's content stream: the stream object the qdf comment names "Contents for page 1".
m = re.search(rb"%% Contents for page 1\n%% Original object ID: [^\n]*\n\d+ 0 obj\n<<\n  /Length (\d+) 0 R\n>>\nstream\n", data)
start = m.end()
end = data.index(b"\nendstream", start)
open("content.bin", "wb").write(data[start:end])
PY
rm -rf "$tmp"
