#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# The run's whole budget, CORVELL_FUZZ_TOTAL_SECONDS (default 600), is
# spread evenly over the targets; CORVELL_FUZZ_SECONDS sets each target's
# time instead. Each target starts from its committed seeds
# (fuzz/seeds/<name>/), the inputs that once found a fault
# (fuzz/regressions/<name>/, each also read by a unit test) and the corpus
# it grew before (fuzz-out/, not committed). Crashes land in
# fuzz-out/<target>/. CORVELL_FUZZ_SEED fixes libFuzzer's random seed, so
# that a run from the same inputs tries the same inputs again (the test
# command fixes it: a failure there can be reproduced, and a pass does not
# depend on luck); without it each run explores afresh.
#
#   fuzz/run.sh             fuzz every target
#   fuzz/run.sh --minimize  fuzz, then replace each seeds folder by the
#                           smallest set of inputs (seeds and corpus) that
#                           covers as much; commit the result
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minimize=false
[ "${1:-}" = "--minimize" ] && minimize=true
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCORVELL_FUZZ=ON -DCORVELL_GUI=OFF \
  -DCORVELL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -- -j"$(nproc)" >/dev/null
targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ -z "$targets" ]; then
  echo "fuzz: no targets built"
  exit 0
fi
count=$(echo "$targets" | wc -l)
total=${CORVELL_FUZZ_TOTAL_SECONDS:-600}
seconds=${CORVELL_FUZZ_SECONDS:-$(( total / count > 10 ? total / count : 10 ))}
for t in $targets; do
  name=$(basename "$t")
  out="$root/fuzz-out/$name"
  mkdir -p "$out/corpus"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  regressions="$root/fuzz/regressions/${name#fuzz_}"
  dirs=("$out/corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  [ -d "$regressions" ] && dirs+=("$regressions")
  echo "fuzz: $name for ${seconds}s"
  seedArgs=()
  [ -n "${CORVELL_FUZZ_SEED:-}" ] && seedArgs=(-seed="$CORVELL_FUZZ_SEED")
  "$t" "${seedArgs[@]+"${seedArgs[@]}"}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/" \
       -print_final_stats=0 "${dirs[@]}" >"$out/log.txt" 2>&1 || {
    echo "fuzz: $name failed, see $out/log.txt"; tail -40 "$out/log.txt"; exit 1; }
  if $minimize; then
    merged=$(mktemp -d)
    "$t" -merge=1 -rss_limit_mb=2048 -timeout=10 "$merged" "${dirs[@]}" >>"$out/log.txt" 2>&1
    rm -rf "$seeds" && mkdir -p "$seeds" && cp "$merged"/* "$seeds"/ 2>/dev/null || true
    rm -rf "$merged"
    echo "fuzz: $name seeds minimized to $(ls "$seeds" | wc -l) inputs"
  fi
done
echo "fuzz: all targets ran clean"
