#!/usr/bin/env bash
# GET /api/health latency and throughput on loopback with wrk, for the test entry point
# (tests/test_server), the program users run (`sembrani`, without a display, from a copy of its
# own so that its data folder is fresh) and the minimal cpp-httplib server, plus each program's
# peak resident memory after start-up, idle.
#   bench/health.sh [build folder] [connections]   (default build-test, 16)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
connections=${2:-16}
command -v wrk >/dev/null || { echo "wrk is needed: apt-get install wrk" >&2; exit 2; }
scratch=$(mktemp -d)
cleanup() { for p in ${pids:-}; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"; }
trap cleanup EXIT

wait_for() {  # wait_for <file> <sed expression>; sets port from the first line that matches
  port=
  for _ in $(seq 400); do
    port=$(sed -n "$2" "$1" | head -1)
    [ -n "$port" ] && return
    sleep 0.05
  done
  echo "no port in $1" >&2
  exit 1
}

start() {  # start <label> <command...>; sets port and pid
  shift
  "$@" >"$scratch/out" 2>/dev/null &
  pid=$!
  pids="${pids:-} $pid"
  wait_for "$scratch/out" 's/^PORT \([0-9]*\)$/\1/p'
}

start ours "$build/tests/test_server" --data-dir "$scratch/data" --port 0
ours_port=$port ours_pid=$pid

# The program users run keeps its data beside itself: a copy of it in a folder of its own.
mkdir -p "$scratch/program/home"
cp "$build/sembrani" "$scratch/program/sembrani"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/program/home" \
  "$scratch/program/sembrani" >/dev/null 2>"$scratch/program/err" &
program_pid=$!
pids="$pids $program_pid"
wait_for "$scratch/program/err" 's/.*http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p'
program_port=$port

sleep 1
ours_rss=$(awk '/VmHWM/ {print $2}' "/proc/$ours_pid/status")
program_rss=$(awk '/VmHWM/ {print $2}' "/proc/$program_pid/status")
base_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
start base "$build/bench/bench_minimal_server" "$base_port"

for label in ours program base; do
  p=${label}_port
  echo "== $label (port ${!p}, $connections connections)"
  wrk -t2 -c"$connections" -d10s --latency "http://127.0.0.1:${!p}/api/health" |
    grep -E 'Latency|50%|99%|Requests/sec'
done
echo "idle peak RSS: test_server ${ours_rss} kB, the program ${program_rss} kB"
