#!/usr/bin/env bash
# Download throughput of the updater next to curl, both fetching the same 50 MB file from
# one loopback HTTP server in the same run. Prints the best of each and the ratios.
#
# The updater flushes each file to disk before it may replace anything, which curl does
# not: "curl + flush" is curl followed by the same flush (sync --data). "updater + sha256"
# is a description that lists the file's SHA-256, which the updater hashes (OpenSSL) as
# the body arrives; its time next to the plain download is the price of the check.
# Usage: bench/updater_download.sh [build folder] [runs]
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
OUT="$WORK/program/big.bin"

updater() {  # digest or "-"
  local t
  t=$(env -u http_proxy -u HTTP_PROXY "$BENCH" "$URL" "$OUT" "$1")
  cmp -s "$WORK/site/big.bin" "$OUT" || { echo "updater copy differs" >&2; exit 1; }
  rm -f "$OUT"
  echo "$t"
}
curl_plain() {
  curl --noproxy '*' -s -o "$OUT" -w '%{time_total}' "$URL"
  rm -f "$OUT"
}
curl_flushed() {  # curl's own transfer time plus the time of the flush alone
  local c start
  c=$(curl --noproxy '*' -s -o "$OUT" -w '%{time_total}' "$URL")
  start=$(date +%s.%N)
  sync --data "$OUT"
  awk -v c="$c" -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print c + b - a }'
  rm -f "$OUT"
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; }

bu=999 bs=999 bc=999 bf=999
for run in $(seq "$RUNS"); do
  u=$(updater -); s=$(updater "$SHA"); c=$(curl_plain); f=$(curl_flushed)
  bu=$(min "$bu" "$u"); bs=$(min "$bs" "$s"); bc=$(min "$bc" "$c"); bf=$(min "$bf" "$f")
  printf 'run %d: updater %.3f s, updater + sha256 %.3f s, curl %.3f s, curl + flush %.3f s\n' \
    "$run" "$u" "$s" "$c" "$f"
done
awk -v n="$SIZE" -v u="$bu" -v s="$bs" -v c="$bc" -v f="$bf" 'BEGIN {
  mb = n / 1048576
  printf "best of runs (MB/s): updater %.0f, updater + sha256 %.0f, curl %.0f, curl + flush %.0f\n",
         mb / u, mb / s, mb / c, mb / f
  printf "ratio updater / curl %.2f; updater / (curl + flush) %.2f; updater + sha256 / curl %.2f (target >= 0.80)\n",
         c / u, f / u, c / s
  printf "SHA-256 costs: updater + sha256 takes %.2fx the plain updater download (goal <= 1.40)\n", s / u
}'
