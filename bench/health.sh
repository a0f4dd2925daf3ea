#!/usr/bin/env bash
# GET /api/health latency and throughput on loopback with wrk, for the program (tests/test_server)
# and the minimal cpp-httplib server, plus the idle program's peak resident memory.
#   bench/health.sh [build folder]   (default build-test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
command -v wrk >/dev/null || { echo "wrk is needed: apt-get install wrk" >&2; exit 2; }
scratch=$(mktemp -d)
cleanup() { for p in ${pids:-}; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"; }
trap cleanup EXIT

start() {  # start <label> <command...>; sets port and pid
  shift
  "$@" >"$scratch/out" 2>/dev/null &
  pid=$!
  pids="${pids:-} $pid"
  for _ in $(seq 200); do
    port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$scratch/out" | head -1)
    [ -n "$port" ] && break
    sleep 0.05
  done
}

start ours "$build/tests/test_server" --data-dir "$scratch/data" --port 0
ours_port=$port ours_pid=$pid
sleep 1
idle_rss=$(awk '/VmHWM/ {print $2}' "/proc/$ours_pid/status")
base_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
start base "$build/bench/bench_minimal_server" "$base_port"

for label in ours base; do
  p=${label}_port
  echo "== $label (port ${!p})"
  wrk -t2 -c16 -d10s --latency "http://127.0.0.1:${!p}/api/health" | grep -E 'Latency|50%|99%|Requests/sec'
done
echo "idle peak RSS of the program: ${idle_rss} kB"
