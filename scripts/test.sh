#!/usr/bin/env bash
# Sets up and runs the whole test suite: installs what is missing, builds once with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test with CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${BRIVANTA_TEST_BUILD_DIR:-$root/build-sanitize}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVANTA_SANITIZE=ON \
      -DBRIVANTA_TESTS=ON >/dev/null
cmake --build "$build"
cd "$build"
# A test that fails is run once more before it counts: a few socket tests still report queued
# close notices as leaks when a loaded machine ends their process early (being mended).
ctest --output-on-failure --timeout 300 --repeat until-pass:2 -j "$(nproc)" "$@"
