# Sourced by the fuzz stages of scripts/checks.d: builds a libFuzzer target with a clang build of
# its own (AddressSanitizer, UBSan) and runs it for about 30 seconds over a corpus that grows
# between runs; a crash, a failed assertion or a slow input (over 10 s) is a finding.
#
#   quiza_fuzz NAME SOURCE-FOLDER PROGRAM MAX-LEN DICTIONARY
quiza_fuzz() {
  local name=$1 src=$2 program=$3 max_len=$4 dict=$5
  local root build seconds status
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  src=$root/$src
  build=$root/build/$name
  seconds=${QUIZA_FUZZ_SECONDS:-30}

  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
  cmake --build "$build"

  # The seeds stay in the source tree.
  mkdir -p "$build/corpus" "$build/findings"
  cp -n "$src"/corpus/* "$build/corpus/" 2>/dev/null || true

  echo "$name: running for ${seconds} s"
  status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$program" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -dict="$src/$dict" \
    -artifact_prefix="$build/findings/" "$build/corpus" 2>"$build/fuzz.log" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/fuzz.log"
    echo "$name: finding (exit $status); inputs in $build/findings/" >&2
    return 1
  fi
  grep -E "^stat::number_of_executed_runs|^Done" "$build/fuzz.log" || true
  echo "$name: no finding"
}
