#!/usr/bin/env bash
# Download throughput of the updater next to curl, both fetching the same 50 MB file from
# one loopback HTTP server in the same run. Prints each rate and the ratios.
# The updater flushes each file to disk before it may replace anything, which curl does
# not: the second ratio compares with curl followed by the same flush (sync --data).
# DIGEST=- leaves out the SHA-256 check (as for a description without "sha256%d").
# Usage: [DIGEST=-] bench/updater_download.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-5}
BENCH="$BUILD/bin/updater_download_bench"
[ -x "$BENCH" ] || { echo "build the updater_download_bench target first ($BENCH)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/site" "$WORK/program"
head -c $((50 * 1024 * 1024)) /dev/urandom > "$WORK/site/big.bin"
SIZE=$(stat -c %s "$WORK/site/big.bin")
SHA=$(sha256sum "$WORK/site/big.bin" | cut -d' ' -f1)

# A threaded static file server on an ephemeral loopback port; it prints the port.
python3 -u - "$WORK/site" > "$WORK/port" <<'PY' &
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
SERVER_PID=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
URL="http://127.0.0.1:$(cat "$WORK/port")/big.bin"

best_updater=999
best_curl=999
best_synced=999
for run in $(seq "$RUNS"); do
  t=$(env -u http_proxy -u HTTP_PROXY "$BENCH" "$URL" "$WORK/program/big.bin" "${DIGEST:-$SHA}")
  cmp -s "$WORK/site/big.bin" "$WORK/program/big.bin" || { echo "updater copy differs" >&2; exit 1; }
  rm -f "$WORK/program/big.bin"
  c=$(curl --noproxy '*' -s -o "$WORK/program/curl.bin" -w '%{time_total}' "$URL")
  rm -f "$WORK/program/curl.bin"
  start=$(date +%s.%N)
  curl --noproxy '*' -s -o "$WORK/program/curl.bin" "$URL"
  sync --data "$WORK/program/curl.bin"
  cs=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  rm -f "$WORK/program/curl.bin"
  best_synced=$(awk -v a="$best_synced" -v b="$cs" 'BEGIN { print (b < a) ? b : a }')
  best_updater=$(awk -v a="$best_updater" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  best_curl=$(awk -v a="$best_curl" -v b="$c" 'BEGIN { print (b < a) ? b : a }')
  printf 'run %d: updater %.3f s, curl %.3f s, curl + flush %.3f s\n' "$run" "$t" "$c" "$cs"
done
awk -v s="$SIZE" -v u="$best_updater" -v c="$best_curl" -v cs="$best_synced" 'BEGIN {
  mu = s / u / 1048576; mc = s / c / 1048576; ms = s / cs / 1048576
  printf "best of runs: updater %.1f MB/s, curl %.1f MB/s, curl + flush %.1f MB/s\n", mu, mc, ms
  printf "ratio to curl %.2f, ratio to curl + flush %.2f (target >= 0.80)\n", mu / mc, mu / ms
}'
