#!/usr/bin/env bash
# Several web servers over one database: a PostgreSQL cluster of its own (the one the database
# tests start), two QuizaServ processes on two ports over that database and one shared test
# folder, and nginx in front of them as the load balancer. Pages and submissions are driven
# through nginx with wrk, first to one server, then to both; the rates are printed, and then
# the act tables are checked. The last line is "acts lost: N, duplicated: M": a submission
# answered with its page whose act is not in the database is lost; an act number stored twice
# for one employee and test is duplicated.
#
#   bench/scaleout/run.sh [seconds per load (10)] [connections (32)]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
DURATION=${1:-10}
CONNECTIONS=${2:-32}
THREADS=${WRK_THREADS:-4}
EMPLOYEES=${SCALEOUT_EMPLOYEES:-20}
BUILD=${QUIZA_BENCH_BUILD:-$ROOT/build/bench-scaleout}
EXAM=6578F3B27A10C5D2

command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh)"; exit 1; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "nginx is missing (scripts/install-deps.sh)"; exit 1; }

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target QuizaServ quiza_web_files quiza_empty_database >/dev/null
READY="$BUILD/work"

# ODBC ini files and a PostgreSQL cluster of their own (data source QUIZA_PG, database "quiza").
# shellcheck disable=SC1091
source scripts/db-test-env.sh "$BUILD" >/dev/null
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
psql_quiza() {
  "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$QUIZA_TEST_PG_HOST" -p "$QUIZA_TEST_PG_PORT" \
    -U "$QUIZA_TEST_PG_USER" -d quiza "$@"
}

WORK=$(mktemp -d /tmp/quiza-scaleout.XXXXXX)
chmod 755 "$WORK"
PIDS=()
stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  PIDS=()
  rm -rf "$WORK"
  quiza_db_test_env_stop
}
trap stop_all EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  local _
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1"
  return 1
}

# Employees with their access codes.
psql_quiza <<SQL
INSERT INTO QZ_Person (Person_Id, Person_FullName)
  SELECT 'S' || lpad(n::text, 9, '0'), 'Scale ' || n FROM generate_series(1, $EMPLOYEES) n;
INSERT INTO QZ_PersonAuth (Person_Id, PersonAuth_Code)
  SELECT 'S' || lpad(n::text, 9, '0'), 'CODE' || n FROM generate_series(1, $EMPLOYEES) n;
SQL

# The shared part: one test folder, the stylesheets and the files under DocumentRoot. Each
# server has a folder of its own for its settings (its port) and links to the shared files.
SHARED="$WORK/shared"
mkdir -p "$SHARED"
cp -r "$READY/TestBase" "$READY/DocumentRoot" "$SHARED/"
cp "$READY"/*.xsl "$SHARED/"
start_server() {  # folder port
  local dir=$1 port=$2 file
  mkdir -p "$dir"
  for file in "$SHARED"/*.xsl "$SHARED/DocumentRoot"; do ln -s "$file" "$dir/"; done
  cat >"$dir/quiza.ini.xml" <<XML
<?xml version="1.0" encoding="windows-1251"?>
<QuizaSetup>
 <OrgName>Scale-out</OrgName>
 <TestBasePath>$SHARED/TestBase</TestBasePath>
 <DataSourceName>QUIZA_PG</DataSourceName>
 <WebServerAddr>127.0.0.1</WebServerAddr>
 <WebServerPort>$port</WebServerPort>
 <MailAddr></MailAddr>
</QuizaSetup>
XML
  # nginx on this machine is the trusted balancer: every client is the one it forwards, and its
  # own connections are bounded only by the server's cap.
  (cd "$dir" && QT_QPA_PLATFORM=offscreen QUIZA_TRUSTED_PROXIES=127.0.0.1 \
    exec "$READY/QuizaServ" -DSN QUIZA_PG -DBprompt hide \
    >"$dir/out.txt" 2>&1) &
  PIDS+=($!)
  wait_port "$port" || { cat "$dir/out.txt"; exit 1; }
}
PORT1=$(free_port)
PORT2=$(free_port)
start_server "$WORK/server1" "$PORT1"
start_server "$WORK/server2" "$PORT2"

# nginx: one port balanced over server 1 alone, one over both.
ONE=$(free_port)
TWO=$(free_port)
USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user root;"
cat >"$WORK/nginx.conf" <<CONF
$USER_LINE
worker_processes auto;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx-tmp;
  proxy_temp_path $WORK/nginx-proxy;
  upstream one { server 127.0.0.1:$PORT1; }
  upstream two { server 127.0.0.1:$PORT1; server 127.0.0.1:$PORT2; }
  proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
  server { listen 127.0.0.1:$ONE; location / { proxy_pass http://one; } }
  server { listen 127.0.0.1:$TWO; location / { proxy_pass http://two; } }
}
CONF
"$NGINX" -p "$WORK" -c "$WORK/nginx.conf" &
PIDS+=($!)
wait_port "$ONE"
wait_port "$TWO"

# wrk scripts: each request signs in as the next employee; the submission posts a whole run, each
# of its own duration (the same run posted again would be answered with its act, not stored).
python3 - "$WORK" "$EMPLOYEES" "$EXAM" <<'PY'
import sys, urllib.parse
work, employees, exam = sys.argv[1], int(sys.argv[2]), sys.argv[3]
run = ('<TestResult TestId="%s" TestContentVer="%s" Duration="DURATION"><StepsResults>'
       '<StepResult StepId="1" Duration="2"><StepResultAnswer AnswerId="1"/></StepResult>'
       '<StepResult StepId="2" Duration="2"><StepResultAnswer AnswerId="2"/></StepResult>'
       '<StepResult StepId="3" Duration="2"><StepResultAnswer AnswerId=""/></StepResult>'
       '<StepResult StepId="4" Duration="2"><StepResultAnswer AnswerId="1"/>'
       '<StepResultAnswer AnswerId="3"/></StepResult>'
       '<StepResult StepId="5" Duration="2"><StepResultAnswer AnswerId="2"/></StepResult>'
       '</StepsResults></TestResult>') % (exam, exam)
common = '''
counter = 0
threads = {}
function setup(thread)
  table.insert(threads, thread)
  thread:set("id", #threads)
end
function init(args)
  ok = 0
  failed = 0
end
function response(status, headers, body)
  if status == 200 then ok = ok + 1 else failed = failed + 1 end
end
function done(summary, latency, requests)
  local good, bad = 0, 0
  for _, t in ipairs(threads) do
    good = good + t:get("ok")
    bad = bad + t:get("failed")
  end
  io.write(string.format("answered %%d %%d\\n", good, bad))
end
function person()
  counter = counter + 1
  local n = counter %% %d + 1
  return string.format("PersonId=S%%09d&PersonAuthCode=CODE%%d", n, n)
end
''' % employees
with open(work + '/pages.lua', 'w') as f:
    f.write(common + '''
function request()
  return wrk.format("GET", "/Person_Test?TestId=%s&" .. person())
end
''' % exam)
with open(work + '/submit.lua', 'w') as f:
    f.write(common + '''
runs = 0
function request()
  runs = runs + 1
  local duration = tostring(runs * 1000 + id)  -- no two threads post the same run
  local body = "TestId=%s&TestContentVer=%s&TestResult=%s" .. duration .. "%s&" .. person()
  return wrk.format("POST", "/Person_TestResult",
                    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
''' % ((exam, exam) + tuple(urllib.parse.quote(run, safe='').split('DURATION'))))
PY

load() {  # port script -> prints requests per second; notes the answered submissions
  local out answered
  out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" -s "$WORK/$2" "http://127.0.0.1:$1/")
  answered=$(awk '/^answered/ {print $2, $3}' <<<"$out")
  [ "$2" = submit.lua ] && echo "$answered" >>"$WORK/submitted"
  awk -v a="$answered" '/Requests\/sec/ {split(a, n, " "); printf "%s (%d answered, %d refused)", $2, n[1], n[2]}' <<<"$out"
}

printf '%-8s %-36s %-36s\n' servers "pages/s" "submissions/s"
declare -A RATE
for servers in one two; do
  port=$ONE
  [ "$servers" = two ] && port=$TWO
  pages=$(load "$port" pages.lua)
  submits=$(load "$port" submit.lua)
  RATE[$servers-pages]=${pages%% *}
  RATE[$servers-submits]=${submits%% *}
  printf '%-8s %-36s %-36s\n' "$servers" "$pages" "$submits"
done

# Every answered submission is an act; no act number twice for one employee and test.
STORED=$(psql_quiza -t -A -c "SELECT count(*) FROM QZ_Act")
DUPLICATED=$(psql_quiza -t -A -c "SELECT count(*) FROM (SELECT Person_Id, Test_Id, Act_Id
  FROM QZ_Act GROUP BY Person_Id, Test_Id, Act_Id HAVING count(*) > 1) d")
GAPS=$(psql_quiza -t -A -c "SELECT count(*) FROM (SELECT Person_Id, Test_Id FROM QZ_Act
  GROUP BY Person_Id, Test_Id HAVING max(Act_Id) <> count(*)) g")
INCOMPLETE=$(psql_quiza -t -A -c "SELECT count(*) FROM QZ_Act a WHERE NOT EXISTS
  (SELECT 1 FROM QZ_ActStep s WHERE s.Person_Id = a.Person_Id AND s.Test_Id = a.Test_Id
   AND s.Act_Id = a.Act_Id)")
SUBMITTED_OK=$(awk '{s += $1} END {print s + 0}' "$WORK/submitted")
SUBMITTED_FAILED=$(awk '{s += $2} END {print s + 0}' "$WORK/submitted")
LOST=$((SUBMITTED_OK > STORED ? SUBMITTED_OK - STORED : 0))
echo "submissions answered: $SUBMITTED_OK, refused: $SUBMITTED_FAILED; acts stored: $STORED" \
  "(employees whose act numbers have gaps: $GAPS, acts without their steps: $INCOMPLETE)"
awk -v p1="${RATE[one-pages]}" -v p2="${RATE[two-pages]}" -v s1="${RATE[one-submits]}" \
  -v s2="${RATE[two-submits]}" 'BEGIN {
    printf "two servers / one server: pages %.2fx, submissions %.2fx (goal: pages >= 1.60x, submissions >= 1.40x)\n",
      (p1 > 0 ? p2 / p1 : 0), (s1 > 0 ? s2 / s1 : 0) }'
echo "acts lost: $LOST, duplicated: $DUPLICATED"
