#!/bin/sh
# Takes the dialog's screenshots for the AppStream metainfo: the dialog against the simulated
# transmitter on a virtual X display, once connected and once during an upgrade. The PNGs are
# committed and the metainfo points at them; run this after the dialog's look has changed.
# Needs a built dialog (build/src/app/vedarer-ovov, build/src/cli/ovov-sim-demo) and the Debian
# packages xvfb, xdotool, x11-apps and imagemagick.
# Usage: packaging/screenshots/take-screenshots.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=$(mktemp -d)
dialog=
trap 'kill $dialog "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

# Waits until FILE holds PATTERN, at most 60 s.
wait_for() {
  tries=0
  until grep -q "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || { echo "no \"$2\" in $1:" >&2; cat "$1" >&2; exit 1; }
    sleep 0.1
  done
}

# Xvfb picks a free display and writes its number once it takes connections.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for "$work/display" '[0-9]'
DISPLAY=":$(cat "$work/display")"
export DISPLAY
"$build/src/cli/ovov-sim-demo" --write-samples "$work" >/dev/null
cd "$work"
QT_QPA_PLATFORM=xcb "$build/src/app/vedarer-ovov" --simulate --trace >"$work/trace.txt" 2>&1 &
dialog=$!

window=$(xdotool search --sync --onlyvisible --pid "$dialog" --name "Vedarer Ovov" | head -n 1)
shot() {
  xwd -silent -id "$window" | convert xwd:- -strip "png:$here/$1"
}

# Connected and showing the installed firmware; then Enter starts the upgrade, shown while it writes.
wait_for "$work/trace.txt" "Mass Storage Connected"
sleep 1
shot dialog-connected.png
xdotool windowfocus --sync "$window" key Return
wait_for "$work/trace.txt" "Send CMD_IbrWrite"
sleep 0.3
shot dialog-upgrading.png
echo "Written: $here/dialog-connected.png $here/dialog-upgrading.png"
