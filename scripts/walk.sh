#!/usr/bin/env bash
# Walks through the real window and refreshes the pictures in docs/walk/:
# Corvell on a copy of Python's documentation under a private Xvfb display
# with the openbox window manager, the Project Summary, the External Links
# dialog after its check, and the Web View after a page was moved into a
# folder in the window (its links repaired). The walk is driven from inside
# the program by corvell-walk; this script gives it a screen and a profile.
# Usage: scripts/walk.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin="$build/src/corvell-walk"
docs=/usr/share/doc/python3.11/html
out="$root/docs/walk"
# A page every other page links to, moved into a folder: every page's
# links to it are rewritten.
page=bugs.html
folder=using
[ -x "$bin" ] || { echo "walk: $bin not built (run scripts/build.sh)" >&2; exit 2; }
[ -f "$docs/index.html" ] || { echo "walk: $docs not found (apt-get install python3.11-doc)" >&2; exit 2; }
for tool in Xvfb openbox xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "walk: $tool not found (run scripts/install-deps.sh)" >&2; exit 2; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Never map the original: the project files and the move land in a copy.
cp -a "$docs" "$tmp/python-docs"
mkdir -p "$out"

display=""
for _ in $(seq 20); do
  candidate=:$((200 + RANDOM % 700))
  [ -e "/tmp/.X11-unix/X${candidate#:}" ] || [ -e "/tmp/.X${candidate#:}-lock" ] || { display=$candidate; break; }
done
[ -n "$display" ] || { echo "walk: no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo -display "$display" >/dev/null 2>&1 || { echo "walk: Xvfb did not start on $display" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }

# A private profile, so the pictures never depend on or change the user's settings.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
  XDG_RUNTIME_DIR="$tmp/run" DISPLAY="$display"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

openbox >"$tmp/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "walk: openbox did not start" >&2; cat "$tmp/openbox.log" >&2; exit 1; }

# The external-link check has its own deadlines; the timeout is for a walk
# that hangs anyway, so that a re-run always ends.
status=0
QT_QPA_PLATFORM=xcb timeout 900 "$bin" "$tmp/python-docs/index.html" "$out" "$page" "$folder" || status=$?
if [ "$status" -ne 0 ]; then
  [ "$status" -eq 124 ] && echo "walk: corvell-walk did not finish within 900 s" >&2
  echo "walk: failed (exit $status)" >&2
  exit 1
fi
ls -l "$out"/*.png
