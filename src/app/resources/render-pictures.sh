#!/bin/sh
# Renders the dialog's pictures from their SVG sources. The PNGs are committed and are what the
# build uses; run this after changing an SVG (needs rsvg-convert, Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for picture in background execute exit icon; do
  rsvg-convert "$picture.svg" -o "$picture.png"
done
