#!/bin/bash
# Recordings of sessions through the kernel's usb-storage and sg: info, a program run from SRAM, a
# short upgrade from the boot ROM and an upgrade whose read-back differs. Each is replayed at once
# here (the same command without the device: the same end). They are left in $KT_RUN/recordings,
# where tests/recordings/README.md says how they become the fixtures the normal build replays.
# The images are short, so that the recordings stay small.
. "$CASES/../guest/case-lib.sh"
OUT=$KT_RUN/recordings
rm -rf $OUT && mkdir -p $OUT $W/small
head -c 20000 TX_Zarn_Can_V1010.bin > $W/small/TX_Zarn_Can_V1010.bin
head -c 3000 TX_Zarn_Can_V1010.bin > $W/small/program.bin
IMAGE=small/TX_Zarn_Can_V1010.bin

# replays NAME: the recording of run NAME replayed with its own command line ends as it did (the
# seconds a run took aside: a replay does not wait).
replays() {
  run $1-replay --replay $OUT/$1.jsonl.gz
  [ "$(rc $1-replay)" = "$(rc $1)" ] && same $1.out $1-replay.out
}
same() {
  sed -E 's/[0-9]+\.[0-9]+ s/N s/g' $W/$1 > $W/$1.same && sed -E 's/[0-9]+\.[0-9]+ s/N s/g' $W/$2 > $W/$2.same &&
    cmp -s $W/$1.same $W/$2.same
}

reset_transmitter
begin "info"
run info --record $OUT/info.jsonl.gz info
check "info exits 0" [ "$(rc info)" = 0 ]
check "its replay ends the same" replays info
[ $FAILED = 0 ] || { show info; show info-replay; }

begin "sram"
run sram --record $OUT/sram.jsonl.gz sram small/program.bin
check "sram exits 0" [ "$(rc sram)" = 0 ]
emu save-sram $W/sram.bin >/dev/null
check "SRAM holds the program" cmp -s -n 3000 $W/small/program.bin $W/sram.bin
check "its replay ends the same" replays sram
[ $FAILED = 0 ] || { show sram; show sram-replay; }

reset_transmitter
begin "upgrade from the boot ROM"
run upgrade --record $OUT/upgrade.jsonl.gz upgrade $IMAGE
check "upgrade exits 0" [ "$(rc upgrade)" = 0 ]
check "it was verified" has upgrade "bytes written and verified in "
emu save-flash $W/flash.bin >/dev/null
check "the flash holds the image" cmp -s -n 20000 $W/$IMAGE $W/flash.bin
check "its replay ends the same" replays upgrade
[ $FAILED = 0 ] || { show upgrade; show upgrade-replay; }

# The read of the whole image in an upgrade with the loader running is its read-back: one byte of it
# flipped.
reset_transmitter loader
begin "a read-back that differs"
run clean upgrade $IMAGE
reads=$(case_log | grep ' SCSI op=0x06 ' | awk '/sub=0x71/ {k++} /sub=0x71/ && /xfer=20000 / {print k; exit}')
reset_transmitter loader
emu faults flip-read=$reads flip-offset=1000 >/dev/null
run readback --record $OUT/readback.jsonl.gz upgrade $IMAGE
check "the upgrade exits 1" [ "$(rc readback)" = 1 ]
check "nothing is called verified" bash -c "! grep -q verified $W/readback.out $W/readback.err"
check "its replay ends the same" replays readback
check "with the same message" same readback.err readback-replay.err
[ $FAILED = 0 ] || { show readback; show readback-replay; }

chmod -R a+rX $OUT
finish
