#!/bin/bash
# What goes wrong on a real bus: the transmitter plugged in while ovov waits for it, unplugged in
# the middle of the write, a command that fails, a read that comes back short (the kernel hands
# over what arrived and reports the rest as the residue).
. "$CASES/../guest/case-lib.sh"
IMAGE=TX_Zarn_Can_V1010.bin
SIZE=$(stat -c %s $IMAGE)

# Whether an ovov runs and listens to udev (its monitor socket is open); built-ins only.
ovov_listens() {
  local p f comm
  for p in /proc/[0-9]*; do
    read -r comm < $p/comm 2>/dev/null && [ "$comm" = ovov ] || continue
    for f in $p/fd/*; do [ -S $f ] && return 0; done
  done
  return 1
}
# The position (1-based, among the vendor commands since the case began) of the N-th command with
# this sub-command and, if given, this transfer length.
position_of() {
  local sub=$1 nth=$2 xfer=${3:-}
  case_log | grep ' SCSI op=0x06 ' | awk -v s="sub=$sub" -v x="xfer=$xfer" -v n="$nth" \
    'index($0, s) && (x == "xfer=" || index($0, x " ")) && ++k == n {print NR; exit}'
}

begin "--wait: plugged in after the start"
emu unplug >/dev/null && wait_for absent
run wait --wait 90 info &
waiting=$!
for ((i = 0; i < 1200; i++)); do ovov_listens && break; sleep 0.05; done
check "ovov waits, listening to udev" ovov_listens
emu plug >/dev/null
wait $waiting
check "info exits 0 once the transmitter is there" [ "$(rc wait)" = 0 ]
check "it shows the installed firmware" grep -qx "Installed firmware: TX_Zarn_Can_V1000" wait.out
[ $FAILED = 0 ] || show wait

# A whole upgrade first, with an image whose first 64 KiB end in zeros: it tells where the write
# and the first read-back are for the faults below. With that image the part of the read-back that
# does not arrive reads as zeros too, so that only the residue can tell.
IMAGE_ZEROS=TX_Zarn_Can_V1011.bin
cp $IMAGE $IMAGE_ZEROS
dd if=/dev/zero of=$IMAGE_ZEROS bs=4096 seek=15 count=1 conv=notrunc 2>/dev/null
reset_transmitter loader
begin "a whole upgrade to measure"
run clean upgrade $IMAGE_ZEROS
check "the upgrade without fault exits 0" [ "$(rc clean)" = 0 ]
third_write=$(position_of 0x72 3 16384)
first_readback=$(case_log | grep ' SCSI op=0x06 ' | awk '/sub=0x71/ {k++} /sub=0x71/ && /xfer=65536 / {print k; exit}')
check "its third 16 KiB write and first 64 KiB read-back are in the log" [ -n "$third_write" -a -n "$first_readback" ]

reset_transmitter loader
begin "unplugged in the middle of the write"
emu faults unplug-after=$third_write >/dev/null
run unplugged upgrade $IMAGE
check "ovov exits 1" [ "$(rc unplugged)" = 1 ]
check "it says Write fail" has unplugged "Write fail"
check "nothing is called verified" bash -c "! grep -q verified $W/unplugged.out $W/unplugged.err"
check_that "the transmitter left after the third write" \
  'case_log | grep " SCSI op=0x06 " | tail -1 | grep -q "sub=0x72 dir=out xfer=16384" && case_log | grep -q "reason=transmitter-gone"'
check_that "nothing reached it after the unplug" '! case_log | sed -n "/reason=transmitter-gone/,\$p" | grep -q " SCSI "'
[ $FAILED = 0 ] || show unplugged
emu plug >/dev/null && wait_for present

reset_transmitter loader
begin "a command that fails"
# The first status read ends in a phase error: the kernel resets the device and fails the request.
emu faults fail=1 fail-sub=0x89 >/dev/null
run failing upgrade $IMAGE
check "the upgrade goes on and exits 0" [ "$(rc failing)" = 0 ]
check "it says it went on after a failure" has failing "written and verified, with warnings, in "
check_that "the kernel reset the device after the phase error" 'case_log | sed -n "/status=2/,\$p" | grep -q SET_CONFIGURATION'
emu save-flash $W/flash-failing.bin >/dev/null
check "the flash holds the image" cmp -s -n $SIZE $IMAGE $W/flash-failing.bin
[ $FAILED = 0 ] || show failing

reset_transmitter loader
begin "a short read"
emu faults short=$first_readback short-sub=0x71 missing=4096 >/dev/null
run short upgrade $IMAGE_ZEROS
check_that "the device sent 4096 bytes fewer, with the residue" \
  'case_log | grep -q "sub=0x71 dir=in xfer=65536 data=61440 status=0 residue=4096"'
check "ovov exits 1" [ "$(rc short)" = 1 ]
check "nothing is called verified or complete" bash -c "! grep -qE 'verified|Complete!' $W/short.out $W/short.err"
[ $FAILED = 0 ] || show short

finish
