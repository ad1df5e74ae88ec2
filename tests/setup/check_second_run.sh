#!/usr/bin/env bash
# Runs the set-up again after the real install happened, with apt-get, apt and sudo replaced by
# stubs that fail and note the call: a run that finds everything there must call none of them.
set -euo pipefail
setup=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get apt sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$stubs" >"$stubs/$tool"
  chmod +x "$stubs/$tool"
done
status=0
output=$(PATH="$stubs:$PATH" "$setup" 2>&1) || status=$?
if [ -s "$stubs/calls" ] || [ "$status" -ne 0 ] || [ -n "$output" ]; then
  echo "the set-up did something although everything is installed (exit $status):"
  echo "$output"
  cat "$stubs/calls" 2>/dev/null || true
  exit 1
fi
