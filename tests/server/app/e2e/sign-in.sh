#!/usr/bin/env bash
# The browser sign-ins of test_server_app (SignInBrowser), as CTest runs them: installs the pinned
# playwright-core into the build folder (it downloads no browser; Debian's /usr/bin/chromium is
# used) and runs those tests with the driver's folder named: all of them, or one scenario's on
# both engines.
#
# Usage: sign-in.sh <build folder of this test> <test_server_app program> [scenario test name]
set -euo pipefail
SRC=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$SRC/../../../.." && pwd)
BIN=$1
PROGRAM=$2
SCENARIO=${3:-*}

NODE_DIR="$BIN/e2e-node"
mkdir -p "$NODE_DIR" "$BIN/artifacts"
(
  flock 9
  if ! cmp -s "$ROOT/tests/web/package-lock.json" "$NODE_DIR/node_modules/.quiza-package-lock.json"; then
    cp "$ROOT/tests/web/package.json" "$ROOT/tests/web/package-lock.json" "$NODE_DIR/"
    (cd "$NODE_DIR" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    cp "$ROOT/tests/web/package-lock.json" "$NODE_DIR/node_modules/.quiza-package-lock.json"
  fi
  cp "$SRC/sign-in.mjs" "$NODE_DIR/"
) 9> "$NODE_DIR/.lock"

cd "$BIN"
QUIZA_E2E_NODE_DIR="$NODE_DIR" exec "$PROGRAM" --gtest_filter="Db/SignInBrowser.$SCENARIO/*"
