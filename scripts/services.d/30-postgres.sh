# Sourced by test.sh (and scripts/db-test-env.sh): a throwaway PostgreSQL cluster for the
# database tests, listening on a Unix socket only. The database "quiza_template" holds the
# schema; every test creates its own database from it. Nothing may connect to the template
# (autovacuum included), as a copy is refused while anyone is in it. The system data source
# QUIZA_PG points at the database "quiza" (one more copy, for trying things by hand).
quiza_pg_start() {
  local bindir
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "services: PostgreSQL is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  local dir
  dir=$(mktemp -d /tmp/quiza-pg.XXXXXX)
  chmod 755 "$dir"
  # As root the cluster's commands run as the postgres account, which may not enter the source
  # tree (a clone in a private folder): they start in the cluster's folder, and the schema
  # reaches psql on its standard input.
  local run=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$dir"
    run=(runuser -u postgres --)
  fi
  local user
  user=$("${run[@]}" id -un)
  # A free port number for the socket's name; nothing listens on TCP.
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  (cd "$dir" && exec "${run[@]}" "$bindir/initdb" -D "$dir/data" -U "$user" --auth=trust -E UTF8 \
    --locale=C.UTF-8) > "$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  (cd "$dir" && exec "${run[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port -c fsync=off -c max_connections=200 -c log_line_prefix='%m [%p] %d '" \
    start) > /dev/null || { cat "$dir/server.log" >&2; return 1; }
  # The server's log outlives the cluster, beside CTest's LastTest.log, so that the server's side
  # of a database test that failed once can still be read (each line names its database).
  local keep=""
  if [ -n "${QUIZA_BUILD_DIR:-}" ]; then
    keep="mkdir -p '$QUIZA_BUILD_DIR/Testing/Temporary' && cp '$dir/server.log' '$QUIZA_BUILD_DIR/Testing/Temporary/postgres-server.log';"
  fi
  quiza_on_exit "(cd '$dir' && ${run[*]} '$bindir/pg_ctl' -D '$dir/data' -m immediate stop) > /dev/null 2>&1; $keep rm -rf '$dir'"
  local psql=("$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U "$user")
  local schema
  schema="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/db/quiza-postgresql.sql"
  "${psql[@]}" -d postgres -c "CREATE DATABASE quiza_template" &&
    "${psql[@]}" -d quiza_template < "$schema" > /dev/null &&
    "${psql[@]}" -d postgres -c "CREATE DATABASE quiza TEMPLATE quiza_template" &&
    "${psql[@]}" -d postgres \
      -c "ALTER DATABASE quiza_template WITH IS_TEMPLATE true ALLOW_CONNECTIONS false" || return 1

  export QUIZA_TEST_PG_HOST="$dir"
  export QUIZA_TEST_PG_PORT="$port"
  export QUIZA_TEST_PG_USER="$user"
  export QUIZA_TEST_PG_TEMPLATE="quiza_template"
  cat >> "$ODBCSYSINI/odbc.ini" <<INI
[QUIZA_PG]
Driver=PostgreSQL Unicode
Servername=$dir
Port=$port
Database=quiza
Username=$user
INI
}
quiza_pg_start || echo "services: the PostgreSQL test server did not start; the database tests will fail" >&2
