# Sourced by the shell tests of the tools. check NAME EXPECTED ACTUAL prints "ok: NAME", or
# "FAILED: NAME" with both values, and counts the failure in `failures` (0 after sourcing).
failures=0
check() {
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  expected: $2"
    echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}
