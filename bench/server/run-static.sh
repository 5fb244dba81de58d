#!/usr/bin/env bash
# Static files: the server core against nginx serving the same folder on this machine, measured
# with wrk, once with "Connection: keep-alive" and once with "Connection: close". Prints both
# rates and their ratio. Run by hand:  bench/server/run-static.sh [seconds] [connections]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
DURATION=${1:-10}
CONNECTIONS=${2:-64}
THREADS=${WRK_THREADS:-4}
BUILD=${QUIZA_BENCH_BUILD:-$ROOT/build/bench-server}

command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh)"; exit 1; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "nginx is missing (scripts/install-deps.sh)"; exit 1; }

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" --target bench_server_static >/dev/null

WORK=$(mktemp -d /tmp/quiza-bench-server.XXXXXX)
chmod 755 "$WORK"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid" 2>/dev/null)" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/DocumentRoot"
head -c 4096 /dev/urandom | base64 -w 76 | head -c 4096 >"$WORK/DocumentRoot/index.html"
head -c 65536 /dev/urandom >"$WORK/DocumentRoot/file64k.bin"
chmod -R a+rX "$WORK/DocumentRoot"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The server core.
"$BUILD/bench/server/bench_server_static" 0 "$WORK" >"$WORK/core.out" &
PIDS+=($!)
for _ in $(seq 100); do grep -q listening "$WORK/core.out" 2>/dev/null && break; sleep 0.05; done
CORE_PORT=$(awk '/listening/ {print $2}' "$WORK/core.out")
[ -n "$CORE_PORT" ] || { echo "the server core did not start"; exit 1; }

# nginx on the same folder, in the foreground of its own prefix, with one worker process for every
# core the server core's threads may run on.
NGINX_PORT=$(free_port)
USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user root;"
cat >"$WORK/nginx.conf" <<CONF
$USER_LINE
worker_processes $(nproc);
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  types { text/html html; application/octet-stream bin; }
  client_body_temp_path $WORK/nginx-tmp;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/DocumentRoot;
  }
}
CONF
"$NGINX" -p "$WORK" -c "$WORK/nginx.conf" &
PIDS+=($!)
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$NGINX_PORT") 2>/dev/null && break
  sleep 0.05
done

warm() {  # url connection-header: a short run first, so that neither side is measured cold
  wrk -t"$THREADS" -c"$CONNECTIONS" -d1s -H "Connection: $2" "$1" >/dev/null
}

rate() {  # url connection-header seconds -> requests per second
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"$3s" -H "Connection: $2" "$1" |
    awk '/Requests\/sec/ {print $2}'
}

# The machine is shared: its load drifts while a row is measured. Each side runs twice for half
# the time, in the order core, nginx, nginx, core, so that a steady drift weighs on both alike.
HALF=$(((DURATION + 1) / 2))
mean() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a + b) / 2 }'; }

printf '%-12s %-12s %14s %14s %8s\n' file connection "core req/s" "nginx req/s" ratio
for file in index.html file64k.bin; do
  for mode in keep-alive close; do
    warm "http://127.0.0.1:$CORE_PORT/$file" "$mode"
    warm "http://127.0.0.1:$NGINX_PORT/$file" "$mode"
    core1=$(rate "http://127.0.0.1:$CORE_PORT/$file" "$mode" "$HALF")
    nginx1=$(rate "http://127.0.0.1:$NGINX_PORT/$file" "$mode" "$HALF")
    nginx2=$(rate "http://127.0.0.1:$NGINX_PORT/$file" "$mode" "$HALF")
    core2=$(rate "http://127.0.0.1:$CORE_PORT/$file" "$mode" "$HALF")
    core=$(mean "$core1" "$core2")
    nginx=$(mean "$nginx1" "$nginx2")
    ratio=$(awk -v a="$core" -v b="$nginx" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    printf '%-12s %-12s %14s %14s %8s\n' "$file" "$mode" "$core" "$nginx" "$ratio"
  done
done
