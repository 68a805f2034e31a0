#!/usr/bin/env bash
# The probe tool's output on fixtures: the JSON summary, passwords, damaged files, streams,
# outlines, diagnostics.
set -u
probe=$1
data=$2
source "$(dirname "$0")/check.sh"

check "summary" \
  '{"loaded": true, "error": null, "encrypted": false, "version": 4, "pages": 3, "sizes": [[280, 200], [200, 280], [50, 100]], "rotations": [90, 0, 90]}' \
  "$("$probe" "$data/documents/inherit.pdf")"
check "password" '"loaded": true' "$("$probe" --password user "$data/security/r3_128_user.pdf" | grep -o '"loaded": true')"
check "wrong password" '{"loaded": false, "error": null, "encrypted": false, "version": 0, "pages": 0, "sizes": [], "rotations": []}' \
  "$("$probe" --password nope "$data/security/r3_128_user.pdf")"
damaged=$(mktemp)
printf '%%PDF-1.4\nno cross-reference here\n' > "$damaged"
check "damaged" '"error": "ExStartXrefNotFound: startxref not found"' "$("$probe" "$damaged" | grep -o '"error": "[^"]*"')"
"$probe" "$damaged" >/dev/null
check "exit status when the file is refused" 0 $?
rm -f "$damaged"
check "plain stream" "hello world" "$("$probe" --stream 5 "$data/documents/streams.pdf")"
check "decoded stream" "$(printf 'compressed data %.0s' 1 2 3 4)" "$("$probe" --stream 6 "$data/documents/streams.pdf")"
"$probe" --stream 3 "$data/documents/streams.pdf" >/dev/null 2>&1
check "not a stream" 2 $?
# Object 4294967301 is not object 5: a number past 32 bits is refused, not wrapped.
"$probe" --stream 4294967301 "$data/documents/streams.pdf" >/dev/null 2>&1
check "stream number past 32 bits" 2 $?
"$probe" --stream 5x "$data/documents/streams.pdf" >/dev/null 2>&1
check "stream number that is not a number" 2 $?
for name in nested utf16 cycle odd; do
  check "outline of $name" "$(cat "$data/outlines/$name.outline.txt")" "$("$probe" --outline "$data/outlines/$name.pdf")"
done
check "no outline" "" "$("$probe" --outline "$data/outlines/no_outline.pdf")"
"$probe" --outline "$data/security/r3_128_user.pdf" >/dev/null 2>&1
check "outline of a file that does not load" 2 $?
check "outline with a password" "" "$("$probe" --password user --outline "$data/security/r3_128_user.pdf")"
# The diagnostics list: what the page tree walk skipped, where, in the order met; nothing for
# a sound file; the entries past the list's capacity of 1000 counted on a last line.
tab=$'\t'
check "diagnostics of skipped page tree entries" \
  "object 2${tab}/Kids item 1 skipped: already in the tree
object 2${tab}/Kids item 2 skipped: not a dictionary
object 2${tab}/Kids item 3 skipped: neither a page nor a page tree node
object 7${tab}page tree node without a /Kids array: no further pages read" \
  "$("$probe" --diagnostics "$data/documents/skipped_kids.pdf")"
check "pages beside those diagnostics" '"pages": 2' "$("$probe" "$data/documents/skipped_kids.pdf" | grep -o '"pages": [0-9]*')"
check "no diagnostics for a sound file" "" "$("$probe" --diagnostics "$data/documents/inherit.pdf")"
many=$("$probe" --diagnostics "$data/documents/many_skipped_kids.pdf")
check "diagnostics kept" 1000 "$(grep -c "^object 2${tab}/Kids item [0-9]* skipped: not a dictionary$" <<<"$many")"
check "diagnostics dropped" "4 more dropped" "$(tail -n 1 <<<"$many")"
"$probe" --diagnostics "$data/security/r3_128_user.pdf" >/dev/null 2>&1
check "diagnostics of a file that does not load" 2 $?
[[ $failures -eq 0 ]]
