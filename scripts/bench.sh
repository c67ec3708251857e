#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them (all, or those named: scripts/bench.sh statements).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${BRIVANTA_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVANTA_TESTS=OFF \
      -DBRIVANTA_BENCH=ON >/dev/null
cmake --build "$build"
names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
    # Only the programs: the build also leaves folders such as bench_<name>_autogen there.
    for exe in "$build"/bench/bench_*; do
        if [[ -f "$exe" && -x "$exe" ]]; then
            names+=("$(basename "$exe" | sed 's/^bench_//')")
        fi
    done
fi
for name in "${names[@]}"; do
    echo "== $name"
    (cd "$(mktemp -d)" && HOME="$PWD" XDG_DATA_HOME="$PWD/.local/share" "$build/bench/bench_$name")
done
