#!/bin/bash
# A normal user, with the access the project's udev rule gives: udevd applies
# 70-vedarer-ovov.rules to the transmitter's node, and the "uaccess" tag's ACL entry is made by a
# rule of this test where udev's uaccess builtin would make it (the builtin needs logind's seats,
# and the guest has no logind). The
# loader's new node after Execute gets its access only then: the upgrade must wait for it. A user
# without access is told about the rule.
. "$CASES/../guest/case-lib.sh"
IMAGE=TX_Zarn_Can_V1010.bin
USER_ID=4242
OTHER_ID=4243
mkdir -p /run/udev/rules.d
cp "$RULE" /run/udev/rules.d/
cat > /run/udev/rules.d/73-zz-ovov-test-uaccess.rules <<EOT
# What the uaccess builtin does for the user at the seat: an ACL entry on the tagged node.
TAG=="uaccess", SUBSYSTEM=="scsi_generic", ENV{DEVNAME}=="?*", RUN+="/usr/bin/setfacl -m u:$USER_ID:rw \$env{DEVNAME}"
EOT
udevadm control --reload
# Plugged in again, so that udev applies the rules as the transmitter arrives.
reset_transmitter

begin "the rule"
SG=$(node)
check_that "udevd tags the transmitter's node uaccess" \
  'udevadm info --query=property --name=$SG | grep -qE "^TAGS=.*:uaccess:"'
check_that "the user may read and write the node" 'getfacl -p $SG 2>/dev/null | grep -qx "user:$USER_ID:rw-"'
check_that "others may not" '[ "$(stat -c %a $SG)" = 600 ] || [ "$(stat -c %a $SG)" = 660 ]'

begin "info as a user"
run info --as $USER_ID info
check "info exits 0" [ "$(rc info)" = 0 ]
check "it shows the installed firmware" grep -qx "Installed firmware: TX_Zarn_Can_V1000" info.out
[ $FAILED = 0 ] || show info

# Twice: the window between the new node and its access is short and comes at another moment
# each time.
for round in 1 2; do
  reset_transmitter
  begin "upgrade as a user from the boot ROM, round $round"
  run upgrade$round --as $USER_ID upgrade $IMAGE
  check "upgrade exits 0" [ "$(rc upgrade$round)" = 0 ]
  check "it was written and verified" has upgrade$round "bytes written and verified in "
  check_that "the loader came back as a new device" \
    'case_log | grep -q "reason=transmitter-away" && [ "$(emu state)" = "ok loader" ]'
  emu save-flash $W/flash$round.bin >/dev/null
  check "the flash holds the image" cmp -s -n $(stat -c %s $IMAGE) $IMAGE $W/flash$round.bin
  [ $FAILED = 0 ] || show upgrade$round
done

begin "a user without access"
SG=$(node)
run denied --as $OTHER_ID info
check "ovov exits 5" [ "$(rc denied)" = 5 ]
check "it names the node" has denied "The transmitter was found at $SG, but this user may not open it."
check "it names the rule" has denied "70-vedarer-ovov.rules"
[ $FAILED = 0 ] || show denied

finish
