#!/usr/bin/env bash
# Pictures of the Web View: the example site and a generated site of 5,000
# pages, each as it opens and after its farthest page is brought to the centre.
# Usage: scripts/webview-shots.sh [OUT_DIR] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/webview-shots}
build=${2:-$root/build}
mkdir -p "$out"
[ -x "$build/src/corvell-webview-shots" ] || "$root/scripts/build.sh" "$build" -DCORVELL_TESTS=OFF
export QT_QPA_PLATFORM=offscreen
"$build/src/corvell-webview-shots" "$root/examples/site/index.html" "$out/example"
site=$(mktemp -d)
trap 'rm -rf "$site" "$site.manifest.json"' EXIT
/usr/bin/python3 "$root/scripts/gen-site.py" "$site/s" --pages 5000 --seed 3 >/dev/null
"$build/src/corvell-webview-shots" "$site/s/index.html" "$out/generated-5000"
