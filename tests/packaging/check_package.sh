#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it installs where.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
contents=$(dpkg-deb -c "$deb")
# The rule goes where udev reads it, which the build asked udev for (not under the prefix).
udev_dir=$(sed -n 's/^OVOV_UDEV_DIR:[A-Z]*=//p' CMakeCache.txt)
[ -n "$udev_dir" ] || { echo "the build names no udev directory"; exit 1; }
missing=0
for path in ./usr/bin/ovov ./usr/bin/vedarer-ovov ".$udev_dir/rules.d/70-vedarer-ovov.rules" \
            ./usr/include/vedarer-ovov/MacProgressCtrl.h ./usr/share/man/man1/ovov.1 \
            ./usr/share/applications/ ./usr/share/icons/; do
  if ! grep -q -- " $path" <<<"$contents"; then
    echo "missing from the package: $path"
    missing=1
  fi
done
grep -q -E ' \./usr/lib/(x86_64-linux-gnu/)?libovov_controls\.so' <<<"$contents" || { echo "missing: libovov_controls.so"; missing=1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "Depends lacks Qt: $(dpkg-deb -f "$deb" Depends)"; missing=1; }
# A plain install with the default prefix puts the rule in the same place, not under /usr/local.
DESTDIR="$work/stage" cmake --install . --prefix /usr/local >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
[ -f "$work/stage$udev_dir/rules.d/70-vedarer-ovov.rules" ] || { echo "install --prefix /usr/local: rule not in $udev_dir/rules.d"; missing=1; }
[ ! -e "$work/stage/usr/local/lib/udev" ] || { echo "install --prefix /usr/local: rule under the prefix"; missing=1; }
exit $missing
