#!/usr/bin/env bash
# One fuzz target as its ctest runs it: every input of its corpus once, then a bounded fresh run that
# starts from the corpus with a fixed seed. A crash, a leak, a sanitizer report or a broken property
# fails it and leaves the input that did it in RUNDIR (crash-*, leak-*, timeout-*, oom-*), with the
# new inputs the fresh run found in RUNDIR/new.
#   run-fuzzer.sh FUZZER CORPUS RUNDIR [SECONDS [SEED [LIBFUZZER OPTIONS...]]]
set -euo pipefail
fuzzer=$1 corpus=$2 rundir=$3 seconds=${4:-20} seed=${5:-1}
shift $(($# < 5 ? $# : 5))

rm -rf "$rundir"
mkdir -p "$rundir/new"
# The files the targets hand to the code under test: in memory where there is /dev/shm (the state
# file's and the log's flushes to disk would slow the station's target down to a crawl).
scratch=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "$rundir")/ovov-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:verify_asan_link_order=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# -timeout: an input that runs this long hangs (virtual time never waits for real time).
options=(-timeout=30 -rss_limit_mb=2048 -artifact_prefix="$rundir/" -print_final_stats=1 "$@")

failed() {
  echo "FAILED: $1" >&2
  echo "Reproducers in $rundir:" >&2
  ls -1 "$rundir" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' >&2 || true
  echo "Run one again: $fuzzer $rundir/<file>" >&2
  exit 1
}

inputs=("$corpus"/*)
[ -e "${inputs[0]}" ] || { echo "no corpus in $corpus" >&2; exit 1; }
echo "== ${#inputs[@]} corpus inputs"
"$fuzzer" "${options[@]}" "${inputs[@]}" > "$rundir/corpus.log" 2>&1 || { tail -n 60 "$rundir/corpus.log" >&2; failed "a corpus input"; }
echo "== fresh run: $seconds s, seed $seed"
# -len_control=0: inputs of any length from the start; the run is too short to grow them slowly.
"$fuzzer" "${options[@]}" -len_control=0 -seed="$seed" -max_total_time="$seconds" "$rundir/new" "$corpus" > "$rundir/fresh.log" 2>&1 ||
  { tail -n 80 "$rundir/fresh.log" >&2; failed "the fresh run"; }
grep -E '^stat::number_of_executed_units|^stat::new_units_added|cov: ' "$rundir/fresh.log" | tail -n 3
