#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (CORVELL_FUZZ_SECONDS, default 60). Crashes land in fuzz-out/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${CORVELL_FUZZ_SECONDS:-60}
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCORVELL_FUZZ=ON -DCORVELL_GUI=OFF \
  -DCORVELL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -- -j"$(nproc)" >/dev/null
targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ -z "$targets" ]; then
  echo "fuzz: no targets built"
  exit 0
fi
for t in $targets; do
  name=$(basename "$t")
  out="$root/fuzz-out/$name"
  mkdir -p "$out/corpus"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  dirs=("$out/corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/" \
       -print_final_stats=0 "${dirs[@]}" >"$out/log.txt" 2>&1 || {
    echo "fuzz: $name failed, see $out/log.txt"; tail -40 "$out/log.txt"; exit 1; }
done
echo "fuzz: all targets ran clean"
