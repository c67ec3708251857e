#!/usr/bin/env bash
# Builds one fuzz target (fuzz/<name>.cpp) as a libFuzzer binary with clang in build-fuzz/ and
# runs it for the given seconds (default 60), starting from fuzz/corpus/<name>/. New inputs go to
# build-fuzz/corpus-<name>/ (copy the few interesting ones into the corpus by hand); a crash
# leaves its input in build-fuzz/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name="${1:?usage: scripts/fuzz.sh <name> [seconds]}"
seconds="${2:-60}"
"$root/scripts/install-deps.sh"
build="${BRIVANTA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DBRIVANTA_TESTS=OFF -DBRIVANTA_FUZZ=ON >/dev/null
cmake --build "$build" --target "fuzz_$name"
mkdir -p "$build/corpus-$name"
dict=()
[[ -f "$root/fuzz/$name.dict" ]] && dict=("-dict=$root/fuzz/$name.dict")
cd "$build"
exec "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 "${dict[@]}" \
     "$build/corpus-$name" "$root/fuzz/corpus/$name"
