#!/usr/bin/env bash
# Builds in Release and runs the named benchmarks (bench_<NAME>), or all.
# Each ends with "figure <name> <value> <unit>" lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BENCH=ON -DCORVELL_TESTS=OFF \
  -DCORVELL_GUI=ON >/dev/null
cmake --build "$build" -- -j"$(nproc)" >/dev/null
if [ $# -eq 0 ]; then
  set -- $(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x -printf '%f\n' | sed 's/^bench_//' | sort)
fi
for name in "$@"; do
  echo "== bench_$name"
  "$build/bench/bench_$name"
done
