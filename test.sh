#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and UBSan,
# warnings as errors), starts the services the tests need and runs every test stage: CTest, then
# each suite of scripts/checks.d. A red stage stops none of the others; the end names the stages
# that failed, and the exit code is 1 when any did.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

scripts/install-deps.sh

BUILD=${QUIZA_TEST_BUILD:-$ROOT/build/test}
JOBS=$(nproc)

cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DQUIZA_SANITIZE=ON -DQUIZA_WERROR=ON -DQUIZA_BENCH=OFF
cmake --build "$BUILD" --parallel "$JOBS"

# Services for the tests (database servers and the like) live in scripts/services.d/; each
# script is sourced, exports what the tests need and registers its own clean-up.
CLEANUPS=()
quiza_on_exit() { CLEANUPS+=("$1"); }
run_cleanups() {
  local i
  for ((i = ${#CLEANUPS[@]} - 1; i >= 0; i--)); do eval "${CLEANUPS[$i]}" || true; done
}
trap run_cleanups EXIT
export QUIZA_BUILD_DIR="$BUILD"
export QUIZA_TEST_TMP="${QUIZA_TEST_TMP:-$(mktemp -d /tmp/quiza-test.XXXXXX)}"
quiza_on_exit "rm -rf '$QUIZA_TEST_TMP'"
for service in scripts/services.d/*.sh; do
  [ -e "$service" ] || continue
  # shellcheck disable=SC1090
  source "$service"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Every stage runs whatever the ones before it gave, so that one red stage hides none of the
# others; the summary at the end names each stage's outcome.
STAGES=()
FAILED=()
stage_done() {  # name status
  if [ "$2" -eq 0 ]; then
    STAGES+=("passed  $1")
  else
    STAGES+=("FAILED  $1")
    FAILED+=("$1")
  fi
}

status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600 || status=$?
if [ "$status" -ne 0 ]; then
  # The database server's side of a failure (a refused copy, a time-out, a dropped session):
  # its log goes with the cluster when this script ends.
  if [ -n "${QUIZA_TEST_PG_HOST:-}" ] && [ -f "$QUIZA_TEST_PG_HOST/server.log" ]; then
    echo "--- PostgreSQL test server: fatal errors, refusals and time-outs of this run"
    grep -E "FATAL|PANIC|accessed by other users|canceling statement|timeout|terminating" \
      "$QUIZA_TEST_PG_HOST/server.log" | tail -n 60 || true
  fi
fi
stage_done ctest "$status"
# The end of each failed test's output, repeated at the end of the run where a short excerpt of
# the log still shows it.
FAILED_OUTPUT=$(mktemp)
quiza_on_exit "rm -f '$FAILED_OUTPUT'"
if [ "$status" -ne 0 ] && [ -f "$BUILD/Testing/Temporary/LastTestsFailed.log" ]; then
  while IFS= read -r line; do
    name=${line#*:}
    echo "--- failed: $name"
    awk -v want="Testing: $name" '
      index($0, want) && substr($0, index($0, want)) == want { on = 1; next }
      on && /^<end of output>$/ { exit }
      on { print }' "$BUILD/Testing/Temporary/LastTest.log" | tail -n 25
  done <"$BUILD/Testing/Temporary/LastTestsFailed.log" >"$FAILED_OUTPUT"
fi

# Further suites that are not CTest programs (fuzzers, other builds) live in scripts/checks.d/.
for check in scripts/checks.d/*.sh; do
  [ -e "$check" ] || continue
  echo "--- $check"
  status=0
  bash "$check" || status=$?
  stage_done "$check" "$status"
done

cat "$FAILED_OUTPUT"
echo "--- stages"
printf '%s\n' "${STAGES[@]}"
if [ ${#FAILED[@]} -ne 0 ]; then
  echo "test.sh: ${#FAILED[@]} of ${#STAGES[@]} stages failed: ${FAILED[*]}" >&2
  exit 1
fi
echo "test.sh: every stage passed"
