#!/bin/sh
# Gives a Wine prefix a drive backed by a file: map-file-drive.sh PREFIX LETTER FILE. Wine opens
# \\.\LETTER: as that file, the way Windows opens a drive's volume.
set -eu
prefix=$1
letter=$(printf '%s' "$2" | tr 'A-Z' 'a-z')
image=$3
[ -f "$image" ] || truncate -s 1M "$image"
ln -sfn "$image" "$prefix/dosdevices/$letter::"
