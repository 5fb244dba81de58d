#!/usr/bin/env bash
# The web server core under ThreadSanitizer: connection threads, the archive cache and the
# log writers, in a build of their own.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${QUIZA_TSAN_SERVER_BUILD:-$PWD/build/tsan-server}

# Without the precompiled headers: with them, GCC 12 reports its false array-bounds warning on
# std::string inside the standard headers under ThreadSanitizer, which warnings-as-errors stops.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DQUIZA_TSAN=ON -DQUIZA_WERROR=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
cmake --build "$BUILD" --target test_server_core --parallel "$(nproc)"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$BUILD/tests/server/core/test_server_core" \
  --gtest_filter='ZipServerTest.*:ZipCacheTest.*:ServerTest.Pipelined*:ServerTest.StopEnds*:ServerTest.StopThenStart*:RoomTest.AFull*:RoomTest.AnAddress*:HostileTest.TruncatedBody*:HTTPWebServLogTest.*:DispatcherTest.*'
