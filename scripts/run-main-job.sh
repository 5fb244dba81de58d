#!/usr/bin/env bash
# The system's main job in a ready working folder: the database with its demo employee, the
# settings file, and the web server, whose sign-in link for the demo employee is printed.
#
#   scripts/run-main-job.sh WORK [--dsn NAME [--user USER --password-file FILE]] [--detach]
#
# The database password is read from the first line of FILE (make it readable by your account
# only): a password on a command line shows in the process list to every user of the machine.
# Without --dsn: the SQLite database WORK/base/base.db (made from the empty database when
# missing) behind the user data source "QUIZA" (made unless one exists). With --dsn: that data
# source (e.g. PostgreSQL) as it is. An empty database gets the sample tests' demo data: one
# employee with an access code and a plan of every sample test. "quiza.ini.xml" is written with
# port 8080 unless it exists. Then QuizaServ runs in WORK: in its window when there is a display,
# off screen otherwise; in the foreground, or with --detach in the background (its process id is
# printed, and QUIZA_SERVER_PID=<pid> is the last line).
set -euo pipefail
if [ $# -lt 1 ]; then
  sed -n '2,15p' "$0" >&2
  exit 2
fi
WORK=$(realpath -m -- "$1")
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(dirname "$WORK")
SEED=${QUIZA_DEMO_SEED:-"$BUILD/server/QuizaServ/quiza_demo_seed"}
DSN=""
DBUSER=""
PASSFILE=""
DETACH=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dsn) DSN=$2; shift 2 ;;
    --user) DBUSER=$2; shift 2 ;;
    --password-file) PASSFILE=$2; shift 2 ;;
    --password)
      echo "$0: give the password in a file with --password-file (a password on the command line is seen by every user)" >&2
      exit 2 ;;
    --detach) DETACH=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "$0: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -n "$PASSFILE" ] && [ ! -r "$PASSFILE" ]; then
  echo "$0: cannot read the password file $PASSFILE" >&2
  exit 2
fi
for f in "$WORK/QuizaServ" "$SEED"; do
  [ -x "$f" ] || { echo "$0: $f is not built" >&2; exit 1; }
done

if [ -z "$DSN" ]; then
  DSN=QUIZA
  # The driver manager looks in the account's home folder, which need not be $HOME (sudo -E, some
  # containers); the data source is written to $HOME, so every program of the job reads it there.
  export ODBCINI=${ODBCINI:-$HOME/.odbc.ini}
  DB="$WORK/base/base.db"
  if [ ! -f "$DB" ]; then
    # The database holds the employees' access codes: readable by this account only.
    (umask 077 && mkdir -p "$WORK/base" && cp "$WORK/update/base/base.db" "$DB.tmp")
    mv "$DB.tmp" "$DB"
    echo "Created the empty database $DB"
  fi
  if odbcinst -q -s -n "$DSN" > /dev/null 2>&1; then
    echo "The data source $DSN exists; it is kept as it is."
    # One left by another build folder serves that folder's database, not this one.
    USED=$(odbcinst -q -s -n "$DSN" 2> /dev/null | sed -n 's/^Database=//p')
    if [ -n "$USED" ] && [ "$(realpath -m -- "$USED")" != "$DB" ]; then
      echo "Note: $DSN uses the database $USED, not $DB." >&2
      echo "      To use this folder's database: $ROOT/scripts/quiza-dsn.sh $DB" >&2
    fi
  else
    "$ROOT/scripts/quiza-dsn.sh" --name "$DSN" "$DB"
  fi
fi

seed_args=("$DSN" "$WORK/TestBase")
server_args=(-DSN "$DSN" -DBprompt hide)
if [ -n "$DBUSER" ]; then
  # Both programs read the password from the file themselves.
  PASSFILE=${PASSFILE:-/dev/null}
  seed_args+=("$DBUSER" "$(realpath -- "$PASSFILE")")
  server_args+=(-DBuser "$DBUSER")
  if [ -s "$PASSFILE" ]; then
    server_args+=(-DBpassfile "$(realpath -- "$PASSFILE")")
  fi
fi
PERSON=$("$SEED" "${seed_args[@]}")
PORT=$("$SEED" --settings "$WORK/quiza.ini.xml" 8080 "$DSN")

LINK=""
if [ -n "$PERSON" ]; then
  PERSON_ID=$(sed -n 's/^PersonId=\([^ ]*\) .*/\1/p' <<< "$PERSON")
  AUTH_CODE=$(sed -n 's/.* PersonAuthCode=\(.*\)$/\1/p' <<< "$PERSON")
  LINK="http://127.0.0.1:$PORT/Person?PersonId=$PERSON_ID&PersonAuthCode=$AUTH_CODE"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
cd "$WORK"
announce() {
  if [ -n "$LINK" ]; then
    echo "Sign-in link of the demo employee: $LINK"
  else
    echo "The database has employees but no demo employee; sign in with an employee's own link."
  fi
}
if [ "$DETACH" -eq 0 ]; then
  announce
  exec ./QuizaServ "${server_args[@]}"
fi

# A server already listening on the port (one started before and still running) would answer
# for this one, which then fails to bind: say so instead of announcing a server that has ended.
if (exec 3<> "/dev/tcp/127.0.0.1/$PORT") 2> /dev/null; then
  echo "$0: port $PORT is taken already (a server started before may still run: stop it, or set another port in $WORK/quiza.ini.xml)" >&2
  exit 1
fi
# The server's output and, when it ends, its exit code go to QuizaServ.out.
rm -f "$WORK/QuizaServ.pid"
(
  ./QuizaServ "${server_args[@]}" < /dev/null &
  echo $! > "$WORK/QuizaServ.pid"
  code=0
  wait $! || code=$?
  echo "QuizaServ exit code $code"
) > "$WORK/QuizaServ.out" 2>&1 &
JOB=$!
while [ ! -s "$WORK/QuizaServ.pid" ]; do sleep 0.05; done
PID=$(cat "$WORK/QuizaServ.pid")
for _ in $(seq 1 100); do
  if ! kill -0 "$PID" 2> /dev/null; then
    wait "$JOB" || true
    cat "$WORK/QuizaServ.out" >&2
    echo "The server did not start; its port ($PORT) is set in $WORK/quiza.ini.xml." >&2
    code=$(sed -n 's/^QuizaServ exit code //p' "$WORK/QuizaServ.out")
    # A server that ended before it listened failed, whatever code it ended with.
    [ "${code:-0}" -ne 0 ] || code=1
    exit "$code"
  fi
  if (exec 3<> "/dev/tcp/127.0.0.1/$PORT") 2> /dev/null; then
    announce
    echo "Stop the server with: kill $PID"
    echo "QUIZA_SERVER_PID=$PID"
    exit 0
  fi
  sleep 0.1
done
echo "$0: the server did not start listening on port $PORT" >&2
kill "$PID"
exit 1
