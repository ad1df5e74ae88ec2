#!/bin/bash
# run-in-guest.sh --image DIR --run-dir DIR --emulator PATH --relay PATH --attach PATH
#                 [-e VAR=VALUE]... [--timeout S] -- COMMAND [ARGS...]
# Starts the emulated transmitter (ovov-usb-emulator) on 127.0.0.1, boots the test guest (the
# kernel and initramfs of build-image.sh) under QEMU, where the transmitter is attached through
# vhci-hcd, and runs COMMAND as root in a chroot of this machine's root there, once the
# transmitter's node is there (its path in SG_DEV... see guest-main.sh). Prints COMMAND's output
# and exits with its status; 125 when the guest could not run it. On failure prints the guest's
# console and the emulator's command log. Everything stays in the run folder (emptied first):
# commands.log, console.log, dmesg.txt, cmd.out, cmd.err, times, attach.log, udevd.log.
# COMMAND reaches the emulator's control channel at $KT_HOST:$KT_CONTROL_PORT, and sees the run
# folder at $KT_RUN (the emulator's sample files in $KT_RUN/samples).
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
IMAGE= RUN= EMULATOR= RELAY= ATTACH= TIMEOUT=300 ENVS=()
while [ $# -gt 0 ]; do
  case $1 in
    --image) IMAGE=$2; shift ;;
    --run-dir) RUN=$2; shift ;;
    --emulator) EMULATOR=$2; shift ;;
    --relay) RELAY=$2; shift ;;
    --attach) ATTACH=$2; shift ;;
    --timeout) TIMEOUT=$2; shift ;;
    -e) ENVS+=("$2"); shift ;;
    --) shift; break ;;
    *) echo "run-in-guest: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] && [ -n "$IMAGE" ] && [ -n "$RUN" ] && [ -n "$EMULATOR" ] && [ -n "$RELAY" ] && [ -n "$ATTACH" ] ||
  { sed -n '2,3p' "$0" >&2; exit 2; }
IMAGE=$(realpath "$IMAGE") EMULATOR=$(realpath "$EMULATOR") RELAY=$(realpath "$RELAY") ATTACH=$(realpath "$ATTACH")
for f in "$IMAGE/vmlinuz" "$IMAGE/initramfs.gz"; do
  [ -s "$f" ] || { echo "run-in-guest: no guest image ($f): run guest/build-image.sh $IMAGE" >&2; exit 125; }
done
command -v qemu-system-x86_64 >/dev/null || { echo "run-in-guest: qemu-system-x86_64 is missing" >&2; exit 125; }

rm -rf "$RUN" && mkdir -p "$RUN/samples" && RUN=$(cd "$RUN" && pwd) || exit 125
cp "$HERE/guest/guest-main.sh" "$RUN/"
HOST=10.0.2.100 USBIP_PORT=3240 CONTROL_PORT=3241
{
  echo '#!/bin/bash'
  for e in "${ENVS[@]}"; do printf 'export %q\n' "$e"; done
  printf 'cd %q\n' "$RUN"
  printf 'exec'; printf ' %q' "$@"; echo
} > "$RUN/cmd.sh"

EMULATOR_PID= QEMU_PID=
stop() {
  [ -n "$QEMU_PID" ] && kill -KILL "$QEMU_PID" 2>/dev/null
  [ -n "$EMULATOR_PID" ] && kill -TERM "$EMULATOR_PID" 2>/dev/null && wait "$EMULATOR_PID" 2>/dev/null
}
trap 'stop; exit 130' INT TERM
T0=$(date +%s.%N)
"$EMULATOR" --usbip-port-file "$RUN/usbip.port" --control-port-file "$RUN/control.port" \
  --log "$RUN/commands.log" --samples "$RUN/samples" > "$RUN/emulator.out" 2>&1 &
EMULATOR_PID=$!
for _ in $(seq 200); do [ -s "$RUN/control.port" ] && break; kill -0 $EMULATOR_PID 2>/dev/null || break; sleep 0.05; done
[ -s "$RUN/usbip.port" ] && [ -s "$RUN/control.port" ] ||
  { echo "run-in-guest: the emulator did not start" >&2; cat "$RUN/emulator.out" >&2; stop; exit 125; }

cat > "$RUN/env" <<EOT
KT_RUN=$RUN
KT_TIMEOUT=$TIMEOUT
KT_ATTACH=$ATTACH
KT_HOST=$HOST
KT_USBIP_PORT=$USBIP_PORT
KT_CONTROL_PORT=$CONTROL_PORT
EOT

# No KVM needed: TCG on every core there is. The guest reaches the emulator only through the two
# forwards; restrict=on keeps it off every other address.
timeout -s KILL $((TIMEOUT + 120)) qemu-system-x86_64 -accel tcg,thread=multi -cpu max -smp 2 -m 512 \
  -nodefaults -no-user-config -display none -no-reboot -monitor none \
  -kernel "$IMAGE/vmlinuz" -initrd "$IMAGE/initramfs.gz" -append "console=ttyS0 quiet panic=-1" \
  -serial "file:$RUN/console.log" \
  -netdev "user,id=n0,restrict=on,guestfwd=tcp:$HOST:$USBIP_PORT-cmd:$RELAY 127.0.0.1 $(cat "$RUN/usbip.port"),guestfwd=tcp:$HOST:$CONTROL_PORT-cmd:$RELAY 127.0.0.1 $(cat "$RUN/control.port")" \
  -device virtio-net-pci,netdev=n0 \
  -virtfs "local,path=$RUN,mount_tag=ktrun,security_model=none" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  > "$RUN/qemu.out" 2>&1 &
QEMU_PID=$!
wait $QEMU_PID
QEMU_PID=
T1=$(date +%s.%N)
stop

[ -f "$RUN/cmd.out" ] && cat "$RUN/cmd.out"
[ -f "$RUN/cmd.err" ] && cat "$RUN/cmd.err" >&2
at() { awk -v k="$1" '$1 == k {print $2; exit}' "$RUN/times" 2>/dev/null; }
RC=125
[ -f "$RUN/cmd.rc" ] && RC=$(cat "$RUN/cmd.rc")
echo "[guest] device ready at ${at_ready:=$(at T_READY)}s of guest uptime; command $(awk -v a="$(at T_CMD_START)" -v b="$(at T_CMD_END)" 'BEGIN {printf "%.1f", b - a}')s; host wall $(awk -v a="$T0" -v b="$T1" 'BEGIN {printf "%.1f", b - a}')s; exit $RC; logs in $RUN"
if [ "$RC" != 0 ]; then
  [ -f "$RUN/guest-error" ] && echo "[guest] failure: $(cat "$RUN/guest-error")"
  echo "----- guest console ($RUN/console.log)"; cat "$RUN/console.log" 2>/dev/null
  echo "----- emulator command log ($RUN/commands.log)"; cat "$RUN/commands.log" 2>/dev/null
  echo "----- qemu"; cat "$RUN/qemu.out" 2>/dev/null
fi
exit "$RC"
