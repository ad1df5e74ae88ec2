#!/bin/sh
# Makes the Wine prefix PREFIX anew: nothing that an earlier run installed into it is left.
# Usage: fresh-prefix.sh PREFIX WINE
set -eu
prefix=$1
wine=$2
rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
"$wine" wineboot --init
# Until the prefix's registry is written and its processes have ended.
wineserver -w
