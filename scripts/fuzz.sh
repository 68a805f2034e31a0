#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each of them for a bounded time on its seed corpus. Exits non-zero when any target
# finds a crash, a leak, a time-out or an out-of-memory; the input is kept under
# <build-dir>/artifacts/<target>/ and the log under <build-dir>/logs/<target>.log.
#
#   scripts/fuzz.sh [--seconds N] [--jobs J] [--timeout S] [--build-dir DIR] [--no-build]
#                   [target ...]
#
# Targets are named after fuzz/<target>_fuzzer.cpp (all of them by default). Inputs that add
# coverage collect in <build-dir>/corpus/<target>/; the seeds in fuzz/corpus/<target>/ are only
# read. A longer run: scripts/fuzz.sh --seconds 600 lexer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

seconds=20
jobs=$(nproc)
((jobs > 4)) && jobs=4
timeout=10
build="$here/build/fuzz"
do_build=1
targets=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if ((do_build)); then
  cmake -S "$here" -B "$build" -G Ninja -DRASTRIX_FUZZ=ON -DCMAKE_BUILD_TYPE=Fuzz \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_FUZZ="-O1 -g" -DCMAKE_C_FLAGS_FUZZ="-O1 -g" >/dev/null
  cmake --build "$build" --target fuzzers -j "$jobs"
fi

if ((${#targets[@]} == 0)); then
  for src in "$here"/fuzz/*_fuzzer.cpp; do
    name=$(basename "$src" _fuzzer.cpp)
    targets+=("$name")
  done
fi

# libFuzzer reports every finding itself; these make the sanitizers stop at the first one.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:handle_abort=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p "$build/logs"
run_target() {
  local name=$1 bin="$build/fuzz/$1_fuzzer"
  local work="$build/corpus/$name" seeds="$here/fuzz/corpus/$name" dict="$here/fuzz/dict/$name.dict"
  local artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  # An image decoder may rightly spend seconds on a page of the largest size allowed (2^28
  # pixels: 0.5 s in Release, some 7 s under the fuzzing instrumentation), and a rendered
  # page on its images (a real page holds one of 55 M pixels, some 6 s under the
  # instrumentation), so their inputs get three times the time limit.
  local limit=$timeout
  [[ $name == jbig2 || $name == dct || $name == render ]] && limit=$((timeout * 3))
  local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$limit"
              -artifact_prefix="$artifacts/" -print_final_stats=1)
  [[ -f "$dict" ]] && args+=(-dict="$dict")
  local dirs=("$work")
  [[ -d "$seeds" ]] && dirs+=("$seeds")
  local rc=0 timer=()
  # The processor time the target got, for the summary (the run's bound is wall time).
  [[ -x /usr/bin/time ]] && timer=(/usr/bin/time -o "$build/logs/$name.cpu" -f "%U %S")
  "${timer[@]}" "$bin" "${args[@]}" "${dirs[@]}" >"$build/logs/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$build/logs/$name.status"
}

summary() {
  local name=$1 status=$2 log="$build/logs/$1.log"
  local execs cov ft cpu=""
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [[ -f "$build/logs/$name.cpu" ]] &&
    cpu=$(awk 'END { if (NF == 2) printf "%.0f", $1 + $2 }' "$build/logs/$name.cpu")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-12s %-6s executions %-10s coverage %-6s features %-7s cpu %ss\n' "$name" \
    "$status" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${cpu:-?}"
}

declare -A status_of
start=$SECONDS
for name in "${targets[@]}"; do
  if [[ ! -x "$build/fuzz/${name}_fuzzer" ]]; then
    echo "fuzz.sh: no fuzz target $name" >&2
    status_of[$name]=MISSING
    continue
  fi
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  rm -rf "$build/artifacts/$name" "$build/logs/$name.status" "$build/logs/$name.cpu"
  run_target "$name" &
done
wait

failed=()
for name in "${targets[@]}"; do
  [[ -n ${status_of[$name]:-} ]] && { failed+=("$name"); continue; }
  status=ok
  [[ $(cat "$build/logs/$name.status" 2>/dev/null) == 0 ]] || status=FAILED
  # A finding always leaves its input behind, whatever the exit status said (a slow-unit-*
  # input only took longer than most and is kept for a look, no finding).
  for kind in crash leak timeout oom; do
    compgen -G "$build/artifacts/$name/$kind-*" >/dev/null && status=FAILED
  done
  [[ $status == ok ]] || failed+=("$name")
  summary "$name" "$status"
done
echo "fuzz.sh: ${#targets[@]} targets, ${seconds}s each, $((SECONDS - start))s in all"
for name in "${failed[@]}"; do
  echo "fuzz.sh: $name found a problem; see $build/logs/$name.log" >&2
  [[ -f "$build/logs/$name.log" ]] && tail -n 40 "$build/logs/$name.log" >&2
done
((${#failed[@]} == 0))
