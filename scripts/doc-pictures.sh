#!/usr/bin/env bash
# Refreshes the pictures of the guides (docs/pictures) from the tests that show those windows:
# the main road in Chromium (the employee's pages), the back office's guide windows and the
# setup's wizard. Builds the test configuration first (the folder of ./test.sh, or the one named),
# then runs those tests with QUIZA_DOC_PICTURES set and checks the guides' links and pictures.
# Commit the PNGs that changed.
#
#   scripts/doc-pictures.sh [build folder (build/test)]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(realpath -m "${1:-${QUIZA_TEST_BUILD:-$ROOT/build/test}}")

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DQUIZA_SANITIZE=ON -DQUIZA_WERROR=ON -DQUIZA_BENCH=OFF
fi
cmake --build "$BUILD" --parallel "${QUIZA_JOBS:-4}"

# shellcheck disable=SC1091
source scripts/db-test-env.sh "$BUILD" > /dev/null
PICTURES="$ROOT/docs/pictures"
mkdir -p "$PICTURES"
QUIZA_DOC_PICTURES="$PICTURES" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
  ctest --test-dir "$BUILD" --output-on-failure \
  -R '^(server_main_road_sqlite|GuidePictures\..*|QuizaSetupMainFormTest\..*)$'
ls -l "$PICTURES"
du -sh "$PICTURES"
python3 tests/docs/check_links.py "$ROOT"
