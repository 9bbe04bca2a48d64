#!/usr/bin/env bash
# Builds in Release and runs the named benchmarks (bench_<NAME>, bench_<NAME>_*), or all.
# Each ends with "figure <name> <value> <unit>" lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELL_BENCH=ON -DCORVELL_TESTS=OFF \
  -DCORVELL_GUI=ON >/dev/null
cmake --build "$build" -- -j"$(nproc)" >/dev/null
if [ $# -eq 0 ]; then
  for program in $(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort); do
    echo "== $(basename "$program")"
    "$program"
  done
  exit 0
fi
# A name runs bench_NAME and every bench_NAME_* beside it (views: bench_views,
# bench_views_summary, ...).
for name in "$@"; do
  for program in "$build/bench/bench_$name" "$build/bench/bench_${name}"_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program"
  done
done
