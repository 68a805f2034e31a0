#!/usr/bin/env bash
# Starts the program on a virtual X display (1024 x 768), waits until its information window
# (563 x 140, centred) is on the screen, then checks that the program ends by itself, with
# status 0, within 30 seconds (a loaded machine under the sanitizers is slow to start Qt). Skips (status 77) when xvfb-run or xwininfo is not installed.
set -u
app=${1:?usage: start_under_xvfb.sh path/to/rastrix}
for tool in xvfb-run xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan_suppressions.txt:print_suppressions=0}
export QT_QPA_PLATFORM=xcb
unset DISPLAY WAYLAND_DISPLAY

# Runs inside the virtual display: $1 the program.
probe='
  "$1" & pid=$!
  tree=""
  for _ in $(seq 1 300); do
    tree=$(xwininfo -root -tree 2>/dev/null | grep "(\"rastrix\" " || true)
    [ -n "$tree" ] && break
    sleep 0.1
  done
  echo "window: ${tree:-none}"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    echo "program still running after 30 s"
    exit 3
  fi
  wait "$pid"
  echo "exit status: $?"
'
output=$(xvfb-run -a -s '-screen 0 1024x768x24' bash -c "$probe" probe "$app" 2>&1)
echo "$output"

fail() {
  echo "FAILED: $1"
  exit 1
}
grep -q '^window: .*563x140+230+314' <<<"$output" ||
  fail "no centred 563 x 140 window of the program appeared"
grep -q '^exit status: 0$' <<<"$output" || fail "the program did not end by itself with status 0"
echo "PASSED"
