#!/usr/bin/env bash
# The real program on a virtual X display (1024 x 768, 96 pixels per inch, no window manager),
# driven as a user would with xdotool, once in English and once in French: the main window
# appears centred, Add Files takes a 2-page Letter PDF and then an RC4-protected copy whose
# password is typed into the prompt, Medium BMP writes <name>/<name>_Page_1.bmp and _Page_2.bmp
# for both (1700 x 2200, 5907 pixels per metre), then the multi-page TIFF writes <name>/<name>.tiff
# with two pages. The first folder question is answered Yes through its button's mnemonic, which
# is Qt's own text: Alt+Y in English, Alt+O ("&Oui") in French, so the French run holds only when
# Qt's French translations are loaded; a stand-in xdg-open notes the folder the program opens.
# Without a window manager windows are focused with windowfocus, not activated.
# Set RASTRIX_SCREENSHOTS to a folder to keep a picture of the main window in each language.
# Skips (status 77) when xvfb-run, xdotool, xwininfo or python3 is not installed.
set -u
app=${1:?usage: convert_under_xvfb.sh path/to/rastrix}
for tool in xvfb-run xdotool xwininfo python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan_suppressions.txt:print_suppressions=0}
export QT_QPA_PLATFORM=xcb
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs inside the virtual display: $1 the program, $2 the fixtures, $3 the scratch folder,
# $4 the screenshot folder (may be empty).
session='
set -u
app=$1 data=$2 work=$3 shots=$4

fail() { echo "FAILED: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

# The visible top-level windows of the program other than its main window; with $1, only
# those whose title matches it.
others() {
  xdotool search --onlyvisible --class "^rastrix$" 2>/dev/null | grep -vx "$main" |
    while read -r id; do
      [ -z "${1:-}" ] || xdotool getwindowname "$id" | grep -q "$1" && echo "$id"
    done
}

# Every wait below is a hang detector, far above what a busy machine under the sanitizers takes.
# Waits (up to $1 tenths of a second) for exactly one other window (titled like $2) and
# prints its id.
wait_other() {
  local found=""
  for _ in $(seq 1 "$1"); do
    found=$(others "${2:-}")
    [ "$(printf "%s" "$found" | grep -c .)" = 1 ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_no_other() {
  for _ in $(seq 1 "$1"); do
    [ -z "$(others)" ] && return 0
    sleep 0.1
  done
  return 1
}

# Gives the keyboard to the one other window (see wait_other); Qt may replace the dialog
# window of a dialog just after showing it, so it is looked up again once it has settled.
focus_other() {
  local id
  wait_other "$1" "${2:-}" >/dev/null || return 1
  sleep 0.5
  id=$(wait_other 10 "${2:-}") || return 1
  xdotool windowfocus --sync "$id" 2>/dev/null
  sleep 0.3
}

click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.3; }

# Types a path into the file dialog that Add Files opens.
add_file() {
  click 646 24
  focus_other 1200 || fail "no file dialog"
  xdotool type --delay 15 "$1"
  xdotool key Return
}

# Answers the folder question that ends a conversion with the keys $1 (Escape: No).
answer_question() {
  # The information window comes first and closes itself; the question bears the title.
  focus_other 3000 "^Rastrix$" || fail "no question after the conversion"
  xdotool key "$1"
  wait_no_other 600 || fail "the question did not close after $1"
}

bmp_facts() {
  python3 -c "import struct,sys; h=open(sys.argv[1],\"rb\").read(54); print(*struct.unpack(\"<ii\",h[18:26]), struct.unpack(\"<i\",h[38:42])[0])" "$1"
}

run() {  # $1 locale, $2 tag, $3 the keys of the Yes button
  local dir=$work/$2
  mkdir -p "$dir/in" "$dir/out" "$dir/home"
  cp "$data/letter2.pdf" "$dir/in/letter.pdf"
  if command -v qpdf >/dev/null; then
    qpdf --allow-weak-crypto --encrypt USER OWNER 128 --use-aes=n -- "$dir/in/letter.pdf" "$dir/in/locked.pdf"
  else
    cp "$data/rc4.pdf" "$dir/in/locked.pdf"
  fi
  HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config PATH=$work/bin:$PATH LC_ALL=$1 "$app" &
  pid=$!
  main=""
  for _ in $(seq 1 1200); do
    main=$(xdotool search --onlyvisible --name "^Rastrix$" 2>/dev/null | head -1)
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || fail "$2: the main window did not appear"
  geometry=$(xwininfo -id "$main" | awk "/Absolute upper-left X/{x=\$NF} /Absolute upper-left Y/{y=\$NF} /Width/{w=\$NF} /Height/{h=\$NF} END{print w\"x\"h\"+\"x\"+\"y}")
  echo "$2: main window $geometry"
  [ "$geometry" = "729x433+147+167" ] || fail "$2: the main window is not 729 x 433 and centred"
  sleep 1

  add_file "$dir/in/letter.pdf"
  wait_no_other 1200 || fail "$2: the file dialog stayed"
  add_file "$dir/in/locked.pdf"
  focus_other 1200 || fail "$2: no password prompt"
  xdotool type --delay 15 USER
  xdotool key Return
  wait_no_other 1200 || fail "$2: the password prompt stayed"

  click 27 290   # Medium
  click 261 361  # the output folder
  xdotool key ctrl+a
  xdotool type --delay 10 "$dir/out/"
  sleep 0.5
  if [ -n "$shots" ] && command -v import >/dev/null; then
    import -window "$main" "$shots/main-$2.png"
  fi

  click 646 405  # Convert Now
  answer_question "$3"
  for _ in $(seq 1 300); do
    grep -q "$2/out/" "$work/opened" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "$2/out/" "$work/opened" 2>/dev/null || fail "$2: Yes ($3) did not open the output folder"
  for name in letter locked; do
    for page in 1 2; do
      file=$dir/out/$name/${name}_Page_$page.bmp
      [ -f "$file" ] || fail "$2: $file was not written"
      facts=$(bmp_facts "$file")
      echo "$2: $name page $page: $facts"
      [ "$facts" = "1700 2200 5907" ] || fail "$2: $file is not 1700 x 2200 at 5907 pixels per metre"
    done
  done

  click 132 228  # the format box: its last item
  sleep 0.5
  xdotool key End Return
  sleep 0.3
  click 646 405
  answer_question Escape
  for name in letter locked; do
    file=$dir/out/$name/$name.tiff
    [ -f "$file" ] || fail "$2: $file was not written"
    if command -v tiffinfo >/dev/null; then
      pages=$(tiffinfo "$file" 2>/dev/null | grep -c "TIFF Directory")
      echo "$2: $name.tiff: $pages pages"
      [ "$pages" = 2 ] || fail "$2: $file does not hold two pages"
    fi
  done
  kill "$pid"
  wait "$pid" 2>/dev/null
  pid=""
  echo "$2: PASSED"
}

run en_US.UTF-8 english alt+y
run fr_FR.UTF-8 french alt+o
'
# Stands in for the desktop's opener: notes what the program asks it to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >> "%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
output=$(xvfb-run -a -s '-screen 0 1024x768x24 -dpi 96' \
  bash -c "$session" session "$app" "$here/../data/app" "$work" "${RASTRIX_SCREENSHOTS:-}" 2>&1)
echo "$output"
grep -q '^english: PASSED$' <<<"$output" || { echo "FAILED: English"; exit 1; }
grep -q '^french: PASSED$' <<<"$output" || { echo "FAILED: French"; exit 1; }
echo "PASSED"
