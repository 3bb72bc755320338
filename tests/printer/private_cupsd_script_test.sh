#!/usr/bin/env bash
# The shell form of the private cupsd, as benchmarks use it: start with a queue, print, stop.
set -euo pipefail
script=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/velquor-cupsd-XXXXXX")
trap '"$script" stop "$dir"; rm -rf "$dir"' EXIT

server=$("$script" start "$dir" Bench)
[ "$server" = "$dir/cups.sock" ]
head -c 300000 /dev/urandom >"$dir/job.bin"
CUPS_SERVER=$server lp -d Bench -o raw "$dir/job.bin" >/dev/null
for _ in $(seq 1 2000); do
    [ -f "$dir/capture/Bench/job-000001" ] && break
    sleep 0.01
done
cmp "$dir/job.bin" "$dir/capture/Bench/job-000001"

if "$script" start "$dir" 2>/dev/null; then
    echo "a second cupsd started in the same directory" >&2
    exit 1
fi
"$script" stop "$dir"
[ "$(lpstat -h "$server" -r 2>/dev/null)" != "scheduler is running" ]
