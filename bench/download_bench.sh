#!/usr/bin/env bash
# A 64 MB download from a local HTTP server: Lumivex's resolve_media_path into a
# fresh cache folder beside the curl command fetching the same URL to /dev/null.
# Traffic stays on 127.0.0.1; the server goes when the script ends.
#
#   bench/download_bench.sh [path/to/bench_media] [extra Google Benchmark flags]
#
# The default program is build/bench/bench_media; build it first with
# -DLUMIVEX_BENCH=ON (cmake --build build --target bench_media).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$repo/build/bench/bench_media}
shift || true
[ -x "$bench" ] || {
    echo "no benchmark program at $bench" >&2
    exit 1
}

# The loopback server must be reached directly, by curl and by libcurl alike.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

work=$(mktemp -d "${TMPDIR:-/tmp}/lx_download_bench.XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/served"
head -c $((64 << 20)) /dev/urandom >"$work/served/payload.bin"

# Port 0: the system picks a free port, and the server says which.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/served" >"$work/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$port" ] || {
    echo "the HTTP server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
}

url="http://127.0.0.1:$port/payload.bin"
LX_BENCH_URL=$url LX_BENCH_SERVED_DIR=$work/served SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$bench" --benchmark_filter='Download|Curl' "$@"
