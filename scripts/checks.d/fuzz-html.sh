#!/usr/bin/env bash
# Fuzzes the HTML cleaner (fragments and whole pages) for about 30 seconds with a clang build of its
# own (libFuzzer, AddressSanitizer, UBSan): the cleaned text must stay within its bound, and a slow
# input (over 10 s) is a finding too. Exits non-zero on a finding.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SRC=$ROOT/tests/platform/html/fuzz
BUILD=$ROOT/build/fuzz-html
SECONDS_TO_RUN=${QUIZA_FUZZ_SECONDS:-30}

cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$BUILD"

# The working corpus grows between runs; the seeds stay in the source tree.
mkdir -p "$BUILD/corpus" "$BUILD/findings"
cp -n "$SRC"/corpus/* "$BUILD/corpus/" 2>/dev/null || true

echo "fuzz-html: running for ${SECONDS_TO_RUN} s"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$BUILD/html_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 -dict="$SRC/html.dict" \
  -artifact_prefix="$BUILD/findings/" "$BUILD/corpus" 2>"$BUILD/fuzz.log" || {
  status=$?
  tail -n 60 "$BUILD/fuzz.log"
  echo "fuzz-html: finding (exit $status); inputs in $BUILD/findings/" >&2
  exit 1
}
grep -E "^stat::number_of_executed_runs|^Done" "$BUILD/fuzz.log" || true
echo "fuzz-html: no finding"
