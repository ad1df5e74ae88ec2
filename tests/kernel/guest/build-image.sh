#!/bin/bash
# build-image.sh OUT: the test guest's kernel and initramfs, made from Debian packages only:
# the kernel of linux-image-amd64 (its modules for USB/IP, usb-storage, sg, 9p, virtio) and
# busybox-static, fetched with apt-get download into OUT/debs and kept there. Output:
# OUT/vmlinuz, OUT/initramfs.gz, OUT/MANIFEST (package versions), OUT/SHA256SUMS.
# The same packages give the same bytes (sorted archive, fixed times, gzip without names).
# Runs again only when a package, this script or init changed; remove OUT/debs to take newer
# packages. KERNEL_PACKAGE=linux-image-6.1.0-N-amd64 or KERNEL_VERSION / BUSYBOX_VERSION pin them.
# Needs apt-get, dpkg-deb, cpio, gzip.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUT=${1:?usage: build-image.sh OUT}
export SOURCE_DATE_EPOCH=1700000000
MODULES="vhci-hcd usbip-core usb-storage sd_mod sg virtio_pci virtio_net 9pnet_virtio 9p overlay"
mkdir -p "$OUT/debs"
OUT=$(cd "$OUT" && pwd)
cd "$OUT/debs"

# apt-get download runs as the _apt user where it can: give it a folder it may write.
download() {
  local dir; dir=$(mktemp -d); chmod 777 "$dir"
  (cd "$dir" && apt-get download -q "$@") && mv "$dir"/*.deb "$OUT/debs/"
  rm -rf "$dir"
}
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}'
}
if ! ls linux-image-*.deb >/dev/null 2>&1; then
  package=${KERNEL_PACKAGE:-$(kernel_package)}
  if [ -z "$package" ]; then
    apt-get update -qq
    package=$(kernel_package)
  fi
  download "$package${KERNEL_VERSION:+=$KERNEL_VERSION}" || { apt-get update -qq && download "$package${KERNEL_VERSION:+=$KERNEL_VERSION}"; }
fi
if ! ls busybox-static_*.deb >/dev/null 2>&1; then
  download "busybox-static${BUSYBOX_VERSION:+=$BUSYBOX_VERSION}" ||
    { apt-get update -qq && download "busybox-static${BUSYBOX_VERSION:+=$BUSYBOX_VERSION}"; }
fi
KERNEL_DEB=$(ls linux-image-*.deb | head -1)
BUSYBOX_DEB=$(ls busybox-static_*.deb | head -1)

stamp=$( { sha256sum "$KERNEL_DEB" "$BUSYBOX_DEB"; sha256sum "$HERE/init" "$HERE/build-image.sh" | cut -d' ' -f1; } | sha256sum | cut -d' ' -f1)
if [ -s "$OUT/vmlinuz" ] && [ -s "$OUT/initramfs.gz" ] && grep -qx "stamp $stamp" "$OUT/MANIFEST" 2>/dev/null; then
  echo "guest image up to date: $OUT"; cat "$OUT/MANIFEST"
  exit 0
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
dpkg-deb -x "$KERNEL_DEB" "$WORK/kernel"
dpkg-deb -x "$BUSYBOX_DEB" "$WORK/busybox"
BB=$WORK/busybox/bin/busybox
KV=$(ls "$WORK/kernel/lib/modules")
$BB depmod -b "$WORK/kernel" "$KV"   # what the package's postinst would do
R=$WORK/root
mkdir -p $R/{bin,sbin,usr/bin,usr/sbin,dev,proc,sys,tmp,run,mnt,ktrun,hostroot,etc,lib/modules/$KV}
# Each module with what it needs (modules.dep lists a module's dependencies on its line).
for m in $MODULES; do
  line=$(grep -E "/($(echo $m | tr _ -)|$(echo $m | tr - _))\.ko(\.xz)?:" "$WORK/kernel/lib/modules/$KV/modules.dep") ||
    { echo "module $m not in $KERNEL_DEB" >&2; exit 1; }
  for f in ${line//:/}; do
    install -D -m644 "$WORK/kernel/lib/modules/$KV/$f" "$R/lib/modules/$KV/$f"
  done
done
cp "$WORK/kernel/lib/modules/$KV"/modules.{builtin,builtin.modinfo,order} "$R/lib/modules/$KV/"
$BB depmod -b "$R" "$KV"
cp "$BB" $R/bin/busybox
for applet in $($BB --list-full); do [ "$applet" = bin/busybox ] || ln -sf /bin/busybox "$R/$applet"; done
install -m755 "$HERE/init" $R/init
find $R -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd $R && find . -print0 | LC_ALL=C sort -z |
  cpio --null --create --format=newc --owner=0:0 --reproducible --quiet) | gzip -n -6 > "$OUT/initramfs.gz.new"
cp "$WORK/kernel/boot/vmlinuz-$KV" "$OUT/vmlinuz"
mv "$OUT/initramfs.gz.new" "$OUT/initramfs.gz"
{ echo "kernel $KV $(dpkg-deb -f "$KERNEL_DEB" Package) $(dpkg-deb -f "$KERNEL_DEB" Version)"
  echo "busybox-static $(dpkg-deb -f "$BUSYBOX_DEB" Version)"
  echo "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
  echo "stamp $stamp"; } > "$OUT/MANIFEST"
(cd "$OUT" && sha256sum vmlinuz initramfs.gz > SHA256SUMS)
cat "$OUT/MANIFEST" "$OUT/SHA256SUMS"
