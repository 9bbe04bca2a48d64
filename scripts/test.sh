#!/usr/bin/env bash
# Installs what is needed, builds Corvell from scratch in build-test/ and runs
# every test, then a short fuzzing round. This is the README's test command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build-test"
rm -rf "$build"
export QT_QPA_PLATFORM=offscreen
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
CORVELL_FUZZ_SECONDS=${CORVELL_FUZZ_SECONDS:-10} "$root/fuzz/run.sh"
