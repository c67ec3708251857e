#!/usr/bin/env bash
# Sets up, builds and runs Brivanta.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${BRIVANTA_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANTA_TESTS=OFF \
      >/dev/null
cmake --build "$build"
exec "$build/src/app/brivanta" "$@"
