#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and UBSan,
# warnings as errors), starts the services the tests need and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

scripts/install-deps.sh

BUILD=${QUIZA_TEST_BUILD:-$ROOT/build/test}
JOBS=$(nproc)

cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DQUIZA_SANITIZE=ON -DQUIZA_WERROR=ON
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
if ! ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600; then
  # The database server's side of a failure (a refused copy, a time-out, a dropped session):
  # its log goes with the cluster when this script ends.
  if [ -n "${QUIZA_TEST_PG_HOST:-}" ] && [ -f "$QUIZA_TEST_PG_HOST/server.log" ]; then
    echo "--- PostgreSQL test server: fatal errors, refusals and time-outs of this run"
    grep -E "FATAL|PANIC|accessed by other users|canceling statement|timeout|terminating" \
      "$QUIZA_TEST_PG_HOST/server.log" | tail -n 60 || true
  fi
  exit 1
fi

# Further suites that are not CTest programs (fuzzers, other builds) live in scripts/checks.d/.
for check in scripts/checks.d/*.sh; do
  [ -e "$check" ] || continue
  bash "$check"
done
