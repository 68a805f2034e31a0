#!/usr/bin/env bash
# Builds the tests and pdfrender with ThreadSanitizer and runs what uses threads: pages played
# and written on a worker while the next is recorded, several pages played and written at once
# ahead of their turn, pages played in bands on all cores, large images converted on a second
# thread while decoded and sampled in strips on all cores, large JPEG frames transformed on a
# helper thread while decoded, TIFF strips encoded on all cores, installed font faces shared by
# threads drawing text (the tests of each, and pdfrender over fixtures of text and images in each
# format). A few minutes; any data race fails the run.
#
#   scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build/tsan"}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTRIX_TSAN=ON \
      -DRASTRIX_FUZZ_TEST=OFF >/dev/null
cmake --build "$build" --target platform_tests engine_tests pdfrender
# cairo and pixman are not instrumented: what they do inside (their lock-free pools and the
# context stash among it) is invisible to the sanitizer and would show as races; our own
# accesses, the shared glyph cache and images included, are all checked.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1}
"$build/tests/platform/platform_tests" \
  --gtest_filter='BandedPlayback.*:GlyphMaskCache.*:ImageStrips.*:ConvolutionSampling.*:TiffStrips.*:Fonts.ThreadsShareTheOpenedFaces-BandedPlayback.BandsGiveTheWholePages*'
"$build/tests/engine_tests" --gtest_filter='PipelinedOutput.*:PagesAtOnce.*:BackgroundJob.*:BandedOutput.StreamedFiles*:RowsAlongside.*:ImageLarge.*:DctDecode.RowsTransformedAlongside*'
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Its pages share images, which the document decodes once for all of them.
for format in bmp jpeg tiff multitiff; do
  "$build/tools/pdfrender" --bands --format "$format" --dpi 150 "$here/tests/data/devices/mixed_pages.pdf" "$out"
done
# Whole pages: its largest image is sampled in strips.
"$build/tools/pdfrender" --format bmp --dpi 150 "$here/tests/data/devices/mixed_pages.pdf" "$out"
# Small pages played whole, several at once ahead of their turn, as BMP and JPEG.
for format in bmp jpeg; do
  "$build/tools/pdfrender" --format "$format" --dpi 72 "$here/tests/data/devices/features.pdf" "$out"
done
# Text pages in bands, each BMP written ahead of its turn while the page before is written.
"$build/tools/pdfrender" --bands --format bmp --dpi 150 "$here/tests/data/devices/features.pdf" "$out"
echo "tsan: no data race"
