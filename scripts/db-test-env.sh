# Source this to run the database tests by hand:
#
#   source scripts/db-test-env.sh [build-dir]     # default: build/test
#   ctest --test-dir build/test -R Db
#   quiza_db_test_env_stop                        # or leave the shell
#
# It starts the same services as test.sh (temporary ODBC ini files, SQLite template, a
# throwaway PostgreSQL cluster) and exports what the tests read.
QUIZA_DB_ENV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUIZA_BUILD_DIR="$(realpath -m "${1:-$QUIZA_DB_ENV_ROOT/build/test}")"
export QUIZA_TEST_TMP="$(mktemp -d /tmp/quiza-test.XXXXXX)"
QUIZA_DB_ENV_CLEANUPS=("rm -rf '$QUIZA_TEST_TMP'")
quiza_on_exit() { QUIZA_DB_ENV_CLEANUPS+=("$1"); }
quiza_db_test_env_stop() {
  local i
  for ((i = ${#QUIZA_DB_ENV_CLEANUPS[@]} - 1; i >= 0; i--)); do
    eval "${QUIZA_DB_ENV_CLEANUPS[$i]}" || true
  done
  QUIZA_DB_ENV_CLEANUPS=()
}
trap quiza_db_test_env_stop EXIT
for quiza_service in "$QUIZA_DB_ENV_ROOT"/scripts/services.d/*.sh; do
  # shellcheck disable=SC1090
  source "$quiza_service"
done
unset quiza_service
