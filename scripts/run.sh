#!/usr/bin/env bash
# Installs what is needed, builds Corvell and opens the bundled example site.
# Without a display it says so and runs the headless check of the site.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DCORVELL_TESTS=OFF
site="$root/examples/site/index.html"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/src/corvell" "$site"
fi
echo "No display found (DISPLAY is not set): running the headless check of the example site instead." >&2
set +e
"$build/src/corvell-cli" check "$site"
rc=$?
set -e
# Exit 1 only means the check found broken links, which the example site has on purpose.
[ "$rc" -le 1 ] || exit "$rc"
