#!/bin/bash
# The transmitter through the kernel's usb-storage, sg and udev, as root: list and info, the
# whole upgrade from the boot ROM (the loader's Execute makes it a new USB device), the upgrade
# with the loader already running, a dump, a program run from SRAM.
. "$CASES/../guest/case-lib.sh"
IMAGE=TX_Zarn_Can_V1010.bin
SIZE=$(stat -c %s $IMAGE)

begin "list and info"
run list list
check "list exits 0" [ "$(rc list)" = 0 ]
check "list names the node, the serial, a boot ROM that answers" \
  grep -qE "^$(node)  usb=/sys/devices/.*  serial=0416B190KT01  answers=yes  loader=no$" list.out
run info info
check "info exits 0" [ "$(rc info)" = 0 ]
check_that "info shows the chip and the factory firmware" \
  'grep -qx "Chip: Quor" info.out && grep -qx "Installed firmware: TX_Zarn_Can_V1000" info.out'
[ $FAILED = 0 ] || { show list; show info; }

begin "upgrade from the boot ROM"
usb_before=$(usb_number)
run upgrade upgrade $IMAGE
check "upgrade exits 0" [ "$(rc upgrade)" = 0 ]
check "it says what it wrote and that it was verified" \
  has upgrade "Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: $SIZE bytes written and verified in "
check_that "the transmitter left after Execute and came back as a new USB device" \
  'case_log | grep -q "UNPLUG .* reason=transmitter-away" && [ "$(case_log | grep -c " PLUG ")" = 1 ] &&
   [ "$(usb_number)" != "$usb_before" ]'
check "the loader runs now" [ "$(emu state)" = "ok loader" ]
emu save-flash $W/flash.bin >/dev/null
check "the flash holds the image" cmp -s -n $SIZE $IMAGE $W/flash.bin
check_that "the identity record names it" \
  '[ "$(dd if=$W/flash.bin bs=1 skip=$((0x40010)) count=${#IMAGE} 2>/dev/null)" = $IMAGE ]'
[ $FAILED = 0 ] || show upgrade

reset_transmitter loader
begin "upgrade with the loader running"
run list-loader list
check "list says the loader runs" grep -q "answers=yes  loader=yes$" list-loader.out
run upgrade2 upgrade $IMAGE
check "upgrade exits 0" [ "$(rc upgrade2)" = 0 ]
check "it was verified" has upgrade2 "bytes written and verified in "
check_that "no Execute was sent, nobody left the bus" '! case_log | grep -qE "sub=0x60|UNPLUG"'
emu save-flash $W/flash2.bin >/dev/null
check "the flash holds the image" cmp -s -n $SIZE $IMAGE $W/flash2.bin
[ $FAILED = 0 ] || show upgrade2

begin "dump"
run dump dump $W/dump.bin --size 10000
check "dump exits 0" [ "$(rc dump)" = 0 ]
check "it says so" has dump "Saved 10000 bytes of the flash in "
check_that "the file is the first 10000 bytes of the flash" \
  '[ "$(stat -c %s $W/dump.bin)" = 10000 ] && cmp -s -n 10000 $W/dump.bin $W/flash2.bin'
[ $FAILED = 0 ] || show dump

begin "sram"
head -c 20000 $IMAGE > $W/program.bin
run sram sram $W/program.bin
check "sram exits 0" [ "$(rc sram)" = 0 ]
emu save-sram $W/sram.bin >/dev/null
check "SRAM holds the program" cmp -s -n 20000 $W/program.bin $W/sram.bin
check_that "the program runs: the boot protocol left the bus" '[ "$(emu state)" = "ok gone" ] && wait_for absent'
[ $FAILED = 0 ] || show sram

finish
