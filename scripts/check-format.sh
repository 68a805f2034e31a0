#!/usr/bin/env bash
# Checks with clang-format (.clang-format at the top) the C++ files this checkout changes
# against main: committed since it branched off, staged, unstaged or new. Prints each file
# that is not formatted and exits 1 then; exits 77 (skipped) outside a git checkout or
# without a main branch to compare with. RASTRIX_FORMAT_BASE names another base.
#
#   scripts/check-format.sh [SOURCE_ROOT]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed (deps/format.txt)"; exit 1; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
base=""
for ref in ${RASTRIX_FORMAT_BASE:-} main origin/main; do
  if git rev-parse --verify --quiet "$ref^{commit}" >/dev/null; then
    base=$(git merge-base HEAD "$ref") && break
  fi
done
[[ -n "$base" ]] || { echo "no main branch to compare with: skipped"; exit 77; }

mapfile -t files < <({
  git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
  git ls-files --others --exclude-standard -- '*.cpp' '*.h'
} | sort -u)
bad=0
for f in "${files[@]}"; do
  [[ -f "$f" ]] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (clang-format -i $f)"
    bad=1
  fi
done
echo "${#files[@]} changed C++ file(s) checked against $(git rev-parse --short "$base")"
exit $bad
