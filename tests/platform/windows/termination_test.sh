#!/bin/sh
# Sends two termination requests (SIGINT, which wine delivers as Ctrl+C) to the probe and checks
# that it called back once and went on running.
#   termination_test.sh EMULATOR PROBE.exe
set -u
emulator=$1
probe=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$emulator" "$probe" >"$out" 2>&1 </dev/null &
pid=$!
i=0
until grep -q '^ready' "$out"; do
    i=$((i + 1))
    if [ "$i" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
        cat "$out"
        echo "the probe did not get ready"
        exit 1
    fi
    sleep 0.05
done
kill -INT "$pid"
sleep 0.2
kill -INT "$pid"
wait "$pid"
status=$?
cat "$out"
exit "$status"
