#!/usr/bin/env bash
# Installs what is needed, builds Corvell from scratch and runs every test:
# this is the README's test command, and what CI runs.
#  1. the formatting check (scripts/lint.sh --format-only), after showing
#     that a planted fault fails it;
#  2. a build with warnings as errors in build-test/ (the benchmarks are
#     built too, so that they keep compiling, but not run), and every test;
#     then the static checks (scripts/lint.sh, clang-tidy), after showing
#     that a planted fault fails them;
#  3. a build with AddressSanitizer and UndefinedBehaviorSanitizer in
#     build-asan/, and every test again (CORVELL_SKIP_SANITIZE=1 skips it);
#  4. a build of the core (no GUI) with ThreadSanitizer in build-tsan/, and
#     the core's tests again: the searches' workers, the project lock, the
#     shared caches (skipped with the other sanitizers);
#  5. a fuzzing round over every target (CORVELL_FUZZ_TOTAL_SECONDS, 360 in
#     all), from a fixed seed (CORVELL_FUZZ_SEED, 1) so that a failure can
#     be reproduced.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
start=$SECONDS
stage() { echo "test.sh: $1 ($(( (SECONDS - start) / 60 )) min so far)"; }

stage "formatting"
"$root/scripts/lint.sh" --format-only --self-test
"$root/scripts/lint.sh" --format-only

stage "build with warnings as errors"
build="$root/build-test"
rm -rf "$build"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELL_WERROR=ON -DCORVELL_BENCH=ON
stage "tests"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)

stage "static checks"
"$root/scripts/lint.sh" --build "$build" --self-test
"$root/scripts/lint.sh" --build "$build"

if [ "${CORVELL_SKIP_SANITIZE:-0}" != 1 ]; then
  stage "build with address and undefined-behaviour sanitizers"
  asan="$root/build-asan"
  rm -rf "$asan"
  "$root/scripts/build.sh" "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELL_SANITIZE=address,undefined
  stage "tests under the sanitizers"
  (cd "$asan" && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure -j"$(nproc)" --timeout 900)

  stage "core build with the thread sanitizer"
  tsan="$root/build-tsan"
  rm -rf "$tsan"
  "$root/scripts/build.sh" "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELL_GUI=OFF -DCORVELL_SANITIZE=thread
  stage "core tests under the thread sanitizer"
  (cd "$tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
     ctest --output-on-failure -j"$(nproc)" --timeout 900)
fi

stage "fuzzing"
CORVELL_FUZZ_TOTAL_SECONDS=${CORVELL_FUZZ_TOTAL_SECONDS:-360} CORVELL_FUZZ_SEED=${CORVELL_FUZZ_SEED:-1} \
  "$root/fuzz/run.sh"
stage "done"
