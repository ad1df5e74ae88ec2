#!/bin/sh
# Runs in the test guest (busybox sh), started by /init with the run folder at /ktrun: makes a
# chroot of the host's root with a systemd-udevd in it, attaches the emulated transmitter through
# vhci-hcd whenever the emulator plugs it in, waits for its node, runs the command there, then
# detaches. Results go to the run folder (cmd.out, cmd.err, cmd.rc, times, attach.log, dmesg.txt).
R=/ktrun
. $R/env        # KT_RUN KT_TIMEOUT KT_ATTACH KT_HOST KT_USBIP_PORT
H=/hostroot
VHCI=/sys/devices/platform/vhci_hcd.0
up() { cut -d' ' -f1 /proc/uptime; }
mark() { echo "$1 $(up)" >> $R/times; echo "GUEST $1 $(up)"; }
fail() { echo "GUEST_FAIL $*"; echo "$*" > $R/guest-error; }
mark T_MAIN

modprobe overlay || fail "modprobe overlay"
ip link set lo up; ip link set eth0 up; ip addr add 10.0.2.15/24 dev eth0; ip route add default via 10.0.2.2
# URBs come in bursts after idle: keep the congestion window, send at once.
echo 0 > /proc/sys/net/ipv4/tcp_slow_start_after_idle
echo 0 > /proc/sys/net/ipv4/tcp_autocorking

# ---- the host's root, read-only, with /tmp (an overlay), /run and /var/tmp writable
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro hostroot $H || fail "mount hostroot"
mount -t proc proc $H/proc; mount -t sysfs sys $H/sys
mount -o bind /dev $H/dev; mount -o bind /dev/pts $H/dev/pts; mount -o bind /dev/shm $H/dev/shm
mount -t tmpfs run $H/run; mount -t tmpfs vartmp $H/var/tmp
mkdir -p /tmp/ovl/up /tmp/ovl/work
mount -t overlay overlay -o lowerdir=$H/tmp,upperdir=/tmp/ovl/up,workdir=/tmp/ovl/work $H/tmp 2>/dev/null ||
  mount -t tmpfs tmp $H/tmp
mkdir -p $H$KT_RUN 2>/dev/null; mount -o bind $R $H$KT_RUN || fail "bind the run folder"
mark T_CHROOT

# udevadm does nothing in a chroot ("Running in chroot, ignoring request.") unless told to.
UDEVADM="/usr/bin/env SYSTEMD_IGNORE_CHROOT=1 udevadm"
UDEVD_PID=
if chroot $H test -x /lib/systemd/systemd-udevd; then
  chroot $H /usr/bin/env SYSTEMD_IGNORE_CHROOT=1 /lib/systemd/systemd-udevd --resolve-names=never > $R/udevd.log 2>&1 &
  UDEVD_PID=$!
  # Listening before the first device comes: its events would be lost otherwise.
  limit=$(( 60 + $(up | cut -d. -f1) ))
  while [ ! -S $H/run/udev/control ] && [ "$(up | cut -d. -f1)" -lt $limit ]; do sleep 0.05; done
  chroot $H $UDEVADM control --ping -t 30 || fail "systemd-udevd does not answer"
else
  fail "no systemd-udevd on the host (package udev)"
fi
# The USB and SCSI drivers come after udevd: it sees their devices arrive, as on a desktop, and
# needs no replay of everything else the guest has (slow under TCG, and of no use here).
# delay_use=0: the disk is scanned at once, as the transmitter's boot ROM is there at once.
modprobe usb-storage delay_use=0 || fail "modprobe usb-storage"
for m in vhci-hcd sd_mod sg; do modprobe $m || fail "modprobe $m"; done
if [ -n "$UDEVD_PID" ]; then
  chroot $H $UDEVADM settle -t 30 >> $R/udevd.log 2>&1
  kill -0 $UDEVD_PID 2>/dev/null || fail "systemd-udevd stopped"
  mark T_UDEVD
fi

# ---- every connection the emulator accepts (it sends its banner first) is a plug
port_free() { grep -q '^hs  0000 004 ' $VHCI/status; }
attach_loop() {
  n=0
  while [ ! -e /tmp/stop ]; do
    chroot $H $KT_ATTACH $KT_HOST $KT_USBIP_PORT 0 &
    echo $! > /tmp/attach.pid
    wait $!; rc=$?
    [ -e /tmp/stop ] && break
    if [ $rc = 0 ]; then
      n=$((n+1)); echo "ATTACH $n $(up)" >> $R/attach.log
      while [ ! -e /tmp/stop ] && ! port_free; do sleep 0.05; done
      echo "DETACHED $n $(up)" >> $R/attach.log
    else
      echo "ATTACH_FAILED rc=$rc $(up)" >> $R/attach.log
      sleep 0.2
    fi
  done
}
attach_loop &
LOOP_PID=$!

# ---- the transmitter's node, found through sysfs (0416:b190)
SG=
find_node() {
  SG=
  for d in /sys/bus/usb/devices/*; do
    [ -f $d/idVendor ] && [ "$(cat $d/idVendor)" = 0416 ] && [ "$(cat $d/idProduct)" = b190 ] || continue
    for g in $d/*:1.0/host*/target*/*/scsi_generic/sg*; do [ -e "$g" ] && SG=/dev/${g##*/}; done
  done
}
limit=$(( ${KT_READY_LIMIT:-90} + $(up | cut -d. -f1) ))
while :; do
  find_node
  [ -n "$SG" ] && [ -c "$SG" ] && break
  [ "$(up | cut -d. -f1)" -ge $limit ] && break
  sleep 0.05
done
if [ -z "$SG" ]; then
  fail "the transmitter's node did not appear"
else
  mark T_READY
  echo "SG $SG" >> $R/times
  chroot $H $UDEVADM settle -t 30
  mark T_CMD_START
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp TERM=dumb LANG=C.UTF-8 \
      KT_RUN=$KT_RUN KT_HOST=$KT_HOST KT_CONTROL_PORT=$KT_CONTROL_PORT SYSTEMD_IGNORE_CHROOT=1 \
      timeout -s KILL $KT_TIMEOUT chroot $H /bin/bash $KT_RUN/cmd.sh > $R/cmd.out 2> $R/cmd.err < /dev/null
  echo $? > $R/cmd.rc
  mark T_CMD_END
fi

# ---- detach from the guest's side and stop
touch /tmp/stop
kill $LOOP_PID 2>/dev/null
[ -f /tmp/attach.pid ] && kill "$(cat /tmp/attach.pid)" 2>/dev/null
port_free || echo 0 > $VHCI/detach
dmesg > $R/dmesg.txt
[ -n "$UDEVD_PID" ] && kill $UDEVD_PID 2>/dev/null
sync
