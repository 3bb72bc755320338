#!/usr/bin/env bash
# velquor-serve.exe under wine, driven over loopback by curl on this machine: the routes and
# their framing, and a JSON, a raw and a logo job through wine's spooler into a private cupsd's
# capture queue "Receipt".
#   serve_test.sh WINE_RUN SERVE_EXE PRIVATE_CUPSD WORK_DIR
# Wine cannot deliver a console's Ctrl+C to one program (GenerateConsoleCtrlEvent fails), so the
# program is ended by killing it.
set -uo pipefail
wine_run=$1 serve=$2 private_cupsd=$3 work=$4
failures=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'FAILED %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

"$private_cupsd" stop "$work/cupsd" >/dev/null 2>&1
rm -rf "$work" && mkdir -p "$work"
export CUPS_SERVER=$("$private_cupsd" start "$work/cupsd" Receipt) || exit 1
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$wine_run" "$serve" --port "$port" --default-printer Receipt >"$work/output.txt" 2>&1 </dev/null &
pid=$!
cleanup() {
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    "$private_cupsd" stop "$work/cupsd" >/dev/null 2>&1
}
trap cleanup EXIT
for _ in $(seq 600); do
    grep -q 'Server running at' "$work/output.txt" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
check "start line" "Server running at http://localhost:$port" \
    "$(grep -o 'Server running at [^"]*' "$work/output.txt")"

url=http://127.0.0.1:$port
head_and_body() { # the status line, the Content-Type, the Content-Length and the body
    curl -sS -i --max-time 20 "$@" | tr -d '\r' |
        awk 'NR == 1 { print; next } /^$/ { body = 1; next }
             body { print; next } tolower($0) ~ /^content-(type|length):/ { print }'
}
check "GET /status" $'HTTP/1.1 200 OK\nContent-Type: application/json; charset=utf-8\nContent-Length: 48\n{"app":"orvale","status":"ok","version":"0.3.0"}' \
    "$(head_and_body "$url/status")"
check "GET /printers" '"Receipt"' "$(curl -sS --max-time 20 "$url/printers" | grep -o '"Receipt"' | head -1)"
check "OPTIONS" "HTTP/1.1 204 No Content" "$(curl -sS -i --max-time 20 -X OPTIONS "$url/print" | head -1 | tr -d '\r')"
check "unknown route" $'HTTP/1.1 404 Not Found\nContent-Type: application/json; charset=utf-8\nContent-Length: 30\n{"error":"endpoint not found"}' \
    "$(head_and_body "$url/nowhere")"
check "HTTP/1.0" "HTTP/1.0 200 OK" "$(curl -sS -i --http1.0 --max-time 20 "$url/status" | head -1 | tr -d '\r')"

# A raw job: the bytes arrive as they were sent.
printf '\x1b@raw \x00\xff receipt\n' >"$work/raw.bin"
check "raw job" '{"bytes":17,"printer":"Receipt","status":"ok"}' \
    "$(curl -sS --max-time 30 -H 'Content-Type: application/octet-stream' --data-binary @"$work/raw.bin" "$url/print")"
# A JSON job of plain text: the text's own bytes.
check "JSON job" '{"bytes":8,"printer":"Receipt","status":"ok"}' "$(curl -sS --max-time 30 -H 'Content-Type: application/json' \
    --data-binary '{"text":"Kass\u00e9 1"}' "$url/print")"
# A logo fetched by the Windows build of the download from a loopback server: two pixels, black
# then white, drawn 2 dots wide; then a logo that is not there.
mkdir -p "$work/logos"
/usr/bin/python3 - "$work/logos/logo.png" <<'PNG'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 1, 8, 0, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"\x00\x00\xff")) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PNG
logo_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$logo_port" --bind 127.0.0.1 --directory "$work/logos" >/dev/null 2>&1 &
logo_server=$!
for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$logo_port/logo.png" && break
    sleep 0.05
done
check "logo job" '{"bytes":19,"printer":"Receipt","status":"ok"}' "$(curl -sS --max-time 60 -H 'Content-Type: application/json' \
    --data-binary "{\"logo\":\"http://127.0.0.1:$logo_port/logo.png\",\"logo_width\":2,\"text\":\"x\"}" "$url/print")"
check "missing logo" "{\"error\":\"failed to download logo (http://127.0.0.1:$logo_port/none.png): http://127.0.0.1:$logo_port/none.png: status code 404\"}" \
    "$(curl -sS --max-time 60 -H 'Content-Type: application/json' \
        --data-binary "{\"logo\":\"http://127.0.0.1:$logo_port/none.png\"}" "$url/print")"
kill "$logo_server" 2>/dev/null

capture=$work/cupsd/capture/Receipt
for _ in $(seq 400); do
    [ "$(ls "$capture" 2>/dev/null | wc -l)" -ge 3 ] && break
    sleep 0.05
done
jobs=($(ls "$capture" 2>/dev/null | sort))
check "jobs captured" 3 "${#jobs[@]}"
if [ "${#jobs[@]}" -ge 3 ]; then
    check "raw job bytes" "$(od -An -tx1 "$work/raw.bin")" "$(od -An -tx1 "$capture/${jobs[0]}")"
    check "JSON job bytes" "$(printf 'Kass\xc3\xa9 1' | od -An -tx1)" "$(od -An -tx1 "$capture/${jobs[1]}")"
    check "logo job bytes" "0a 1b 61 01 1d 76 30 00 01 00 01 00 80 0a 0a 1b 61 00 78" \
        "$(od -An -tx1 "$capture/${jobs[2]}" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
fi
check "print log" 3 "$(grep -c 'Print OK' "$work/output.txt")"

[ "$failures" -eq 0 ] || { cat "$work/output.txt"; exit 1; }
