#!/usr/bin/env bash
# Builds the given test folders (default: log) with ThreadSanitizer in build-tsan/ and runs their
# tests, for code whose point is sharing between threads. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BRIVANTA_TSAN_BUILD_DIR:-$root/build-tsan}"
folders="${BRIVANTA_TSAN_FOLDERS:-log}"
# BRIVANTA_TSAN, not bare compiler flags: that build also makes the tests' child processes plain
# forks, which the detector follows (tests/support/tsan/ForkingClone.cpp); without it every
# test that starts a program reports races on the starting thread's stack and Asio's queue.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVANTA_TESTS=ON \
      -DBRIVANTA_TSAN=ON -DBRIVANTA_SANITIZE=OFF >/dev/null
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp}"
status=0
for folder in $folders; do
    cmake --build "$build" --target "test_$folder"
    # Only the chosen folders' programs exist: run the tests of their build folders alone.
    ctest --test-dir "$build/tests/$folder" --output-on-failure --timeout 300 "$@" || status=1
done
exit $status
