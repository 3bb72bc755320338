#!/usr/bin/env bash
# Load and latency figures of the print service, against velquor-serve on loopback:
#   P1 GET /status with wrk (16 keep-alive connections) next to nginx serving the same answer,
#      both pinned to the same core and wrk to others, in alternating rounds
#   P4 a 2 KB job until its bytes are in the capture file, next to `lp -o raw` of the same bytes
#   R1 100,000 requests over 1,000 connections      R2 1,000 jobs from 8 clients, byte for byte
#   R4 /status while 200 connections trickle heads  R7 a 100 MiB body refused
#   P5 resident memory idle and after 100,000 requests
# Usage: bench/server_load.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/vqbench-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    tests/support/private-cupsd stop "$work/cups" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hwm_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

# nginx is the yardstick for P1; wrk drives it.
for tool in nginx:nginx wrk:wrk; do
    command -v "${tool%%:*}" >/dev/null || apt-get install -y "${tool#*:}" >/dev/null
done

# The servers of P1 share one core, wrk has two others (on a 2-core machine: one each).
cores=$(nproc)
server_cpu=$((cores - 1))
client_cpus=$([ "$cores" -ge 4 ] && echo "$((cores - 3)),$((cores - 2))" || echo 0)

export CUPS_SERVER
CUPS_SERVER=$(tests/support/private-cupsd start "$work/cups" Receipt Load | tail -1)

port=$(free_port)
"$build/apps/velquor-serve" --port "$port" --default-printer Receipt >"$work/serve.log" &
serve=$!
pids+=("$serve")

nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    server {
        listen 127.0.0.1:$nginx_port;
        location = /status {
            default_type "application/json; charset=utf-8";
            add_header Access-Control-Allow-Origin "*";
            add_header Access-Control-Allow-Methods "GET, POST, OPTIONS";
            add_header Access-Control-Allow-Headers "Content-Type";
            return 200 '{"app":"orvale","status":"ok","version":"0.3.0"}';
        }
    }
}
CONF
taskset -c "$server_cpu" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=("$!")
pinned_port=$(free_port)
taskset -c "$server_cpu" "$build/apps/velquor-serve" --port "$pinned_port" >"$work/serve-pinned.log" &
pids+=("$!")
for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$port/status" >/dev/null &&
        curl -sf "http://127.0.0.1:$pinned_port/status" >/dev/null &&
        curl -sf "http://127.0.0.1:$nginx_port/status" >/dev/null && break
    sleep 0.05
done

echo "cores: $(nproc)   load average: $(cut -d' ' -f1-3 /proc/loadavg)"
idle_rss=$(rss_kb "$serve")
echo "P5 idle: resident ${idle_rss} kB, of it shared library pages" \
     "$(awk '/^Shared_Clean/ {print $2}' "/proc/$serve/smaps_rollup") kB (goal <= 10240 kB)"

head -c $((100 << 20)) /dev/zero >"$work/huge.bin"
hwm_before=$(hwm_kb "$serve")
r7=$(curl -s -o "$work/r7.json" -w '%{http_code} %{time_total}' -H 'Content-Type: application/json' \
    --data-binary @"$work/huge.bin" "http://127.0.0.1:$port/print" || true)
echo "R7 100 MiB body: status and seconds ${r7}, answer $(cat "$work/r7.json"), peak resident" \
     "${hwm_before} -> $(hwm_kb "$serve") kB"

wrk_run() {
    taskset -c "$client_cpus" wrk -t2 -c16 -d5s --latency "http://127.0.0.1:$1/status" >"$work/wrk.txt"
    local rps p99
    rps=$(awk '/^Requests\/sec/ {print $2}' "$work/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
    echo "$rps $p99"
}
# Alternating rounds, so that the load of a shared machine falls on both alike; the median counts.
ratios=()
for round in 1 2 3 4 5; do
    read -r ours_rps ours_p99 <<<"$(wrk_run "$pinned_port")"
    read -r nginx_rps nginx_p99 <<<"$(wrk_run "$nginx_port")"
    ratio=$(awk -v a="$ours_rps" -v b="$nginx_rps" 'BEGIN {printf "%.3f", a / b}')
    ratios+=("$ratio")
    echo "P1 round $round: velquor-serve ${ours_rps} req/s p99 ${ours_p99}, nginx ${nginx_rps} req/s" \
         "p99 ${nginx_p99}, ratio ${ratio}"
done
echo "P1 GET /status, wrk 16 connections, both servers on core ${server_cpu}: median ratio" \
     "$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 3p) (goal >= 0.9, p99 <= 2ms)"

r1=$("$build/bench/http_load" --port "$port" --connections 1000 --requests 100000 --threads 2 || true)
echo "R1 100,000 requests over 1,000 connections: $r1"
# Growth is measured over a second such run, once the first has set the working set of 1,000
# connections: what stays after it is what the requests left behind.
before_rss=$(rss_kb "$serve")
"$build/bench/http_load" --port "$port" --connections 1000 --requests 100000 --threads 2 >/dev/null || true
after_rss=$(rss_kb "$serve")
echo "P5 resident idle ${idle_rss} kB (private $(awk '/^Private_Dirty/ {print $2}' "/proc/$serve/smaps_rollup") kB now)," \
     "after R1 ${before_rss} kB, after 100,000 more requests ${after_rss} kB" \
     "(growth $((after_rss - before_rss)) kB, goal <= 1024 kB)"

r4=$("$build/bench/http_load" --port "$port" --connections 1 --requests 5000 --trickle 200 || true)
echo "R4 /status while 200 connections trickle their heads: $r4 (goal p99 <= 10 ms)"

load_port=$(free_port)
"$build/apps/velquor-serve" --port "$load_port" --default-printer Load >"$work/serve-load.log" &
pids+=("$!")
sleep 0.3
r2=$("$build/bench/http_load" --port "$load_port" --connections 8 --requests 1000 --job-bytes 2048 \
    --unique --expect-jobs "$work/cups/capture/Load" || true)
echo "R2 1,000 jobs of 2 KB from 8 clients: $(echo "$r2" | tr '\n' ' ')"

p4=$("$build/bench/print_latency" --port "$port" --cups-server "$CUPS_SERVER" --queue Receipt \
    --capture-dir "$work/cups/capture/Receipt" --runs 30 || true)
echo "P4 2 KB job until its bytes are captured: $p4 (goal ratio <= 1.0)"
