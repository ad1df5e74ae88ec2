#!/bin/sh
# Renders the program's icon for the hicolor theme, at the sizes desktops ask for, from the
# dialog's own icon (src/app/resources/icon.svg, also installed as the scalable one). The PNGs are
# committed and are what the install rules take; run this after changing the SVG (needs
# rsvg-convert, Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" ../../src/app/resources/icon.svg -o "${size}x${size}/vedarer-ovov.png"
done
