# Sourced by test.sh (and scripts/db-test-env.sh): the SQLite side of the database tests. Every
# test copies the empty database file built from db/quiza-sqlite.sql into a folder of its own;
# the system data source QUIZA_SQLITE points at one more copy, for trying things by hand.
QUIZA_TEST_SQLITE_TEMPLATE="${QUIZA_BUILD_DIR}/work/update/base/base.db"
if [ ! -f "$QUIZA_TEST_SQLITE_TEMPLATE" ]; then
  echo "services: the empty database file $QUIZA_TEST_SQLITE_TEMPLATE is missing" >&2
fi
export QUIZA_TEST_SQLITE_TEMPLATE
mkdir -p "$QUIZA_TEST_TMP/sqlite"
cp "$QUIZA_TEST_SQLITE_TEMPLATE" "$QUIZA_TEST_TMP/sqlite/base.db" 2>/dev/null || true
"$(dirname "${BASH_SOURCE[0]}")/../quiza-dsn.sh" --system --name QUIZA_SQLITE \
  "$QUIZA_TEST_TMP/sqlite/base.db" > /dev/null
