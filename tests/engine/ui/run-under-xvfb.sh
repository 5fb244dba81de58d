#!/usr/bin/env bash
# Runs a browser-frame test under an X server of its own (see tests/with-xvfb.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-webengine.supp"
# No GL integration: the browser draws in software, and no GL driver is loaded and unloaded again
# (the leak checker cannot name what an unloaded driver left behind).
export QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none QT_QUICK_BACKEND=software
exec "$here/../../with-xvfb.sh" 1280x1024x24 "$@"
