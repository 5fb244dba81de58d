# Sourced by test.sh (and scripts/db-test-env.sh): temporary ODBC ini files, so that the tests
# never read or change the machine's data sources. ODBCSYSINI holds the drivers (odbcinst.ini)
# and the system data sources (odbc.ini); a test writes its own user data sources into a file
# of its own and points ODBCINI at it.
QUIZA_ODBC_DIR="$QUIZA_TEST_TMP/odbc"
mkdir -p "$QUIZA_ODBC_DIR"
cat > "$QUIZA_ODBC_DIR/odbcinst.ini" <<'INI'
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=libsqlite3odbc.so
Setup=libsqlite3odbc.so
DontDLClose=1

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=psqlodbcw.so
Setup=libodbcpsqlS.so
DontDLClose=1
INI
: > "$QUIZA_ODBC_DIR/odbc.ini"
: > "$QUIZA_ODBC_DIR/user-odbc.ini"
export ODBCSYSINI="$QUIZA_ODBC_DIR"
export ODBCINI="$QUIZA_ODBC_DIR/user-odbc.ini"
export QUIZA_TEST_ODBC_DIR="$QUIZA_ODBC_DIR"
