#!/usr/bin/env bash
# Installs what is missing, builds Rastrix in Release and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build/release"
if [[ -x "$here/build/release/app/rastrix" ]]; then
  exec "$here/build/release/app/rastrix" "$@"
fi
echo "Rastrix: the engine is built; the application window is not there yet."
exit 0
