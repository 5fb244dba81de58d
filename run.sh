#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs the system's main job in the ready
# working folder on the embedded SQLite database.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

BUILD=${QUIZA_RUN_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$BUILD" --parallel "$(nproc)"

WORK="$BUILD/work"
if [ -x scripts/run-main-job.sh ]; then
  exec scripts/run-main-job.sh "$WORK" "$@"
fi
echo "Built into $WORK. The web server is not built yet, so there is no main job to run."
exit 0
