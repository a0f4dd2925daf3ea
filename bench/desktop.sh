#!/usr/bin/env bash
# The desktop program's memory and start: PSS of the whole program (its own process, the web
# process and the network process WebKit starts for it) open and idle on its page, and the time
# from exec to the first painted page. Runs the desktop test entry point (the program's real
# start-up with the window) on an Xvfb display of its own, on a fresh data folder each run.
# usage: bench/desktop.sh BUILD_DIR [RUNS] [IDLE_SECONDS]
set -euo pipefail
build=${1:?usage: bench/desktop.sh BUILD_DIR [RUNS] [IDLE_SECONDS]}
runs=${2:-5}
idle=${3:-20}
program="$build/tests/test_desktop"
[ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 4 -screen 0 1280x900x24 -nolisten tcp 4>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(cat "$work/display")"

# PSS in KiB of a process and all its descendants.
tree_pss() {
  local total=0 pid
  for pid in $(descendants "$1"); do
    local kb
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}
descendants() {
  echo "$1"
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do descendants "$child"; done
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: >"$work/start_ms"
: >"$work/pss_kib"
for run in $(seq "$runs"); do
  home="$work/home-$run"
  mkdir -p "$home"
  start=$(date +%s%N)
  DISPLAY=$display HOME=$home XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/share NO_AT_BRIDGE=1 \
    "$program" --data-dir "$home/data" --port 0 >"$work/out-$run" 2>/dev/null &
  app_pid=$!
  painted=
  for _ in $(seq 600); do
    if grep -q '^PAINTED ' "$work/out-$run"; then painted=$(date +%s%N); break; fi
    sleep 0.01
  done
  [ -n "$painted" ] || { echo "run $run: no painted page" >&2; exit 1; }
  echo $(((painted - start) / 1000000)) >>"$work/start_ms"
  sleep "$idle"
  tree_pss "$app_pid" >>"$work/pss_kib"
  echo "run $run: painted after $(tail -1 "$work/start_ms") ms, PSS $(( $(tail -1 "$work/pss_kib") / 1024 )) MiB" \
    "($(descendants "$app_pid" | wc -l) processes)"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
done
echo "median time to the first painted page: $(median <"$work/start_ms") ms"
echo "median PSS of the whole program, idle: $(( $(median <"$work/pss_kib" | cut -d. -f1) / 1024 )) MiB"
