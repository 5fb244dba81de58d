#!/usr/bin/env bash
# The browser check of the test pages, as CTest runs it: installs the pinned playwright-core into
# the build folder (it downloads no browser; Debian's /usr/bin/chromium is used) and runs the
# scenarios of run.mjs, which keep screenshots and posted bodies in <build>/artifacts.
#
# Usage: run.sh <build folder of tests/web> <ready working folder> <quiza_web_page program>
#               [--score-tool <quiza_web_score program>]
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BIN=$1
WORKDIR=$2
PAGE_TOOL=$3
shift 3

NODE_DIR="$BIN/e2e-node"
mkdir -p "$NODE_DIR" "$BIN/artifacts"
# A lock to serialise two runs of this check in one build folder.
exec 9>"$NODE_DIR/.lock"
flock 9

if ! cmp -s "$SRC/package-lock.json" "$NODE_DIR/node_modules/.quiza-package-lock.json"; then
  cp "$SRC/package.json" "$SRC/package-lock.json" "$NODE_DIR/"
  (cd "$NODE_DIR" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  cp "$SRC/package-lock.json" "$NODE_DIR/node_modules/.quiza-package-lock.json"
fi
cp "$SRC"/e2e/*.mjs "$NODE_DIR/"

exec node "$NODE_DIR/run.mjs" --workdir "$WORKDIR" --out "$BIN/artifacts" --page-tool "$PAGE_TOOL" \
  --data "$SRC/data" "$@"
