#!/bin/sh
# Runs a Windows program under Wine with a headless X server of its own as its display, in a Wine
# prefix of its own: Wine's desktop process belongs to a prefix and draws on the display of the
# program that started it, so the prefix is shared with no program that runs without a display.
# The prefix is made on the first run; its processes end with the program.
# Usage: run-on-display.sh PREFIX WINE PROGRAM [ARGUMENTS...]
set -eu
prefix=$1
wine=$2
shift 2
work=$(mktemp -d)
mkfifo "$work/display"
# The server says its display number once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r display <"$work/display" || true
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
"$wine" "$@" || status=$?
# The desktop process of this display goes with it.
wineserver -k 2>/dev/null || true
exit "$status"
