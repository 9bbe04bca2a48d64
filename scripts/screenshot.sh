#!/usr/bin/env bash
# Starts corvell under a private Xvfb display on the given project file or
# home page and saves a PNG of the main window, or with --view of that view
# (web, single, tree) or of the Project Summary dialog (summary).
# Usage: scripts/screenshot.sh [--view NAME] [FILE] [OUT.png] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
view=""
if [ "${1:-}" = "--view" ]; then view=$2; shift 2; fi
file=${1:-$root/examples/site/index.html}
out=${2:-$root/corvell-screenshot.png}
build=${3:-$root/build}
bin="$build/src/corvell"
[ -x "$bin" ] || { echo "screenshot: $bin not built (run scripts/build.sh)" >&2; exit 2; }
display=:$((200 + RANDOM % 700))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
tmp=$(mktemp -d)
# A home page is mapped from a copy of its site, so no project files land
# beside the original and no overwrite question ever waits.
case "$file" in
  *.wsp|*.WSP) ;;
  *) cp -a "$(dirname "$file")" "$tmp/site"; file="$tmp/site/$(basename "$file")" ;;
esac
cleanup() { kill "${app:-}" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
# A private profile, so the screenshot never depends on or changes the user's settings.
XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run" DISPLAY="$display" \
  QT_QPA_PLATFORM=xcb "$bin" ${view:+--view "$view"} "$file" >/dev/null 2>&1 &
app=$!
title="Corvell"
[ "$view" = summary ] && title="Project Summary"
win=""
for _ in $(seq 100); do
  for id in $(DISPLAY="$display" xwininfo -root -tree 2>/dev/null | awk -v t="$title" 'index($0, "\"" t) {print $1}'); do
    if DISPLAY="$display" xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then win=$id; break; fi
  done
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "screenshot: the $title window did not appear" >&2; exit 1; }
sleep 1
DISPLAY="$display" import -window "$win" "$out"
echo "$out"
