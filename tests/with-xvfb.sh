#!/usr/bin/env bash
# Runs a command under an X server of its own: with-xvfb.sh WIDTHxHEIGHTxDEPTH command...
# The server chooses a free display itself (-displayfd), so that tests running in parallel never
# race for a display number (xvfb-run -a can hand one number to two servers at once).
set -uo pipefail
screen=$1
shift
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
if ! read -r display <"$dir/display" || [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
