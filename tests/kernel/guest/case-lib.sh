# Sourced by the case groups (cases/*.sh), which run as root in the guest's chroot of the host
# (run-in-guest.sh). OVOV is the ovov under test; KT_RUN the run folder, shared with the host.
# Waits have generous limits and end as soon as what they wait for is there; nothing is timed.
set -u
PASSED=0 FAILED=0 CASE=-
# Working folder, in the run folder (the host sees it, the emulator writes its memory there): the
# sample files, ovov's outputs.
W=$KT_RUN/work
mkdir -p $W && cp "$KT_RUN"/samples/* $W/ && chmod 777 $W && cd $W || exit 125

# One request on the emulator's control channel; prints the answer, fails unless it is "ok...".
emu() {
  local fd reply
  exec {fd}<>"/dev/tcp/$KT_HOST/$KT_CONTROL_PORT" || return 1
  printf '%s\n' "$*" >&$fd
  IFS= read -r reply <&$fd
  exec {fd}<&-
  echo "$reply"
  [[ $reply == ok* ]]
}

begin() { CASE=$1; echo "# $CASE"; emu mark "case: $CASE" >/dev/null; }
pass() { echo "ok - $CASE: $1"; PASSED=$((PASSED + 1)); }
fail() { echo "not ok - $CASE: $1"; FAILED=$((FAILED + 1)); }
# check DESCRIPTION COMMAND...: passes when COMMAND does.
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
# check_that DESCRIPTION 'SHELL CODE': the same for code (with this library's functions).
check_that() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }
finish() { echo "$PASSED passed, $FAILED failed"; [ $FAILED = 0 ] && [ $PASSED -gt 0 ]; }

# The transmitter's SCSI generic node now (empty when it is not on the bus), from sysfs; bash
# built-ins only, no process per look.
node() {
  local d v g
  for d in /sys/bus/usb/devices/*; do
    [ -f $d/idVendor ] && read -r v < $d/idVendor && [ "$v" = 0416 ] || continue
    read -r v < $d/idProduct && [ "$v" = b190 ] || continue
    for g in $d/*:1.0/host*/target*/*/scsi_generic/sg*; do [ -e "$g" ] && echo "/dev/${g##*/}" && return; done
  done
}
# The USB device number of the transmitter now: a new one for every plug.
usb_number() {
  local d v
  for d in /sys/bus/usb/devices/*; do
    [ -f $d/idVendor ] && read -r v < $d/idVendor && [ "$v" = 0416 ] && read -r v < $d/devnum && echo "$v" && return
  done
}
# wait_for present|absent: until the transmitter's node is there (and udev has finished with it)
# or gone; at most 60 s.
wait_for() {
  local want=$1 i
  for ((i = 0; i < 1200; i++)); do
    if [ -n "$(node)" ]; then [ $want = present ] && break; else [ $want = absent ] && break; fi
    sleep 0.05
  done
  udevadm settle -t 30
  if [ $want = present ]; then [ -n "$(node)" ]; else [ -z "$(node)" ]; fi
}
# reset [loader]: a transmitter fresh from the factory (in boot mode, or with its loader running),
# plugged in, its node ready.
reset_transmitter() {
  emu reset "$@" >/dev/null && wait_for present
}

# run NAME [--as UID] ARGS...: ovov ARGS, at most 120 s (more is a hang); output in $W/NAME.out
# and NAME.err, exit status in NAME.rc.
run() {
  local name=$1; shift
  local prefix=()
  if [ "${1:-}" = --as ]; then
    prefix=(setpriv --reuid="$2" --regid="$2" --clear-groups env HOME=/tmp/home-$2)
    mkdir -p /tmp/home-$2 && chown "$2" /tmp/home-$2; shift 2
  fi
  "${prefix[@]}" timeout -s KILL 120 "$OVOV" "$@" > $W/$name.out 2> $W/$name.err < /dev/null
  echo $? > $W/$name.rc
  if [ "$(cat $W/$name.rc)" = 137 ]; then echo "# ovov $* did not end within 120 s" >&2; fi
}
rc() { cat $W/$1.rc; }
# has NAME TEXT: ovov's output (standard output and error) of that run contains TEXT.
has() { grep -qF -- "$2" $W/$1.out $W/$1.err; }
show() { echo "# --- ovov $1: exit $(rc $1)"; sed 's/^/#   /' $W/$1.out $W/$1.err; }
# The emulator's command log since the last "case:" mark.
case_log() { awk '/CONTROL mark case:/ {n = NR} {line[NR] = $0} END {for (i = n; i <= NR; i++) print line[i]}' "$KT_RUN/commands.log"; }
