#!/usr/bin/env bash
# The desktop window's memory and first paint, on an Xvfb display of its own, a fresh data folder
# and home each run, beside a bare WebKitGTK window on the same page:
#   - desktop: the desktop test entry point (tests/test_desktop: the program's start-up with the
#     window module, and a line when the page has painted): exec to the first painted page, then
#     after IDLE seconds the PSS of its whole process tree (its own process, the WebKit network
#     process and the web process);
#   - sembrani: the shipped program, from a program folder of its own (hard links of it and of
#     its module; it binds its preferred port 3864, which must be free): PSS after IDLE seconds;
#   - bare: bench_bare_window (GTK and WebKitGTK alone, WebKit's defaults) on the page of a
#     test_server already running: exec to the first painted page, PSS after IDLE seconds.
# usage: bench/desktop.sh BUILD_DIR [RUNS] [IDLE_SECONDS]
set -euo pipefail
build=${1:?usage: bench/desktop.sh BUILD_DIR [RUNS] [IDLE_SECONDS]}
runs=${2:-5}
idle=${3:-20}
for f in tests/test_desktop tests/test_server sembrani bench/bench_bare_window; do
  [ -x "$build/$f" ] || { echo "missing $build/$f: build first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 4 -screen 0 1280x900x24 -nolisten tcp 4>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(cat "$work/display")"

"$build/tests/test_server" --data-dir "$work/page-data" --port 0 >"$work/page-out" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do grep -q '^PORT ' "$work/page-out" && break; sleep 0.05; done
page="http://127.0.0.1:$(sed -n 's/^PORT //p' "$work/page-out")/"

if curl -s -o /dev/null http://127.0.0.1:3864/; then
  echo "port 3864 answers already: the shipped program could not take it" >&2
  exit 1
fi
mkdir -p "$work/program"
for f in sembrani sembrani-desktop.so; do
  ln "$build/$f" "$work/program/$f" 2>/dev/null || cp "$build/$f" "$work/program/$f"
done

descendants() {
  echo "$1"
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do descendants "$child"; done
}
# "total program web network" PSS in KiB of a process tree (WebKit's processes by their name).
tree_pss() {
  local total=0 own=0 web=0 net=0 pid kb comm
  for pid in $(descendants "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    kb=${kb:-0}
    comm=$(cat "/proc/$pid/comm" 2>/dev/null || echo gone)
    total=$((total + kb))
    case $comm in
      WebKitWebProces*) web=$((web + kb)) ;;
      WebKitNetworkPr*) net=$((net + kb)) ;;
      *) own=$((own + kb)) ;;
    esac
  done
  echo "$total $own $web $net"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
mib() { echo $(($1 / 1024)); }

# run KIND: starts one, waits for its page (or for health), idles, records PSS, ends it and the
# processes WebKit started for it.
run() {
  local kind=$1 n=$2 home="$work/home-$1-$2" out="$work/out-$1-$2" start painted= pid
  mkdir -p "$home"
  local env=(DISPLAY="$display" HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/share"
    XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1)
  start=$(date +%s%N)
  case $kind in
    desktop) env "${env[@]}" "$build/tests/test_desktop" --data-dir "$home/data" --port 0 >"$out" 2>/dev/null & ;;
    sembrani) rm -rf "$work/program/data"; env "${env[@]}" "$work/program/sembrani" >"$out" 2>/dev/null & ;;
    bare) env "${env[@]}" "$build/bench/bench_bare_window" "$page" >"$out" 2>/dev/null & ;;
  esac
  pid=$!
  pids+=("$pid")
  for _ in $(seq 1000); do
    if [ "$kind" = sembrani ]; then
      curl -sf -o /dev/null http://127.0.0.1:3864/api/health && { painted=$(date +%s%N); break; }
    elif grep -q '^PAINTED ' "$out"; then
      painted=$(date +%s%N)
      break
    fi
    sleep 0.01
  done
  [ -n "$painted" ] || { echo "$kind run $n: no page" >&2; exit 1; }
  local ms=$(((painted - start) / 1000000))
  sleep "$idle"
  read -r total own web net < <(tree_pss "$pid")
  local tree others
  tree=$(descendants "$pid")
  # Other programs' WebKit processes share the libraries' pages and so lower this PSS.
  others=$(($(grep -lsx 'WebKitWebProces' /proc/[0-9]*/comm | wc -l) - 1))
  echo "$ms" >>"$work/$kind-ms"
  echo "$total" >>"$work/$kind-pss"
  echo "$kind run $n: $([ "$kind" = sembrani ] && echo health || echo painted) after $ms ms," \
    "PSS $(mib "$total") MiB (own $(mib "$own"), web $(mib "$web"), network $(mib "$net"))," \
    "other web processes on the machine: $others"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # WebKit's processes end with their parent; wait for them, by pid.
  for p in $tree; do
    for _ in $(seq 500); do
      [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null || echo Z)" = Z ] && break
      sleep 0.01
    done
  done
}

for n in $(seq "$runs"); do
  run desktop "$n"
  run sembrani "$n"
  run bare "$n"
done
for kind in desktop sembrani bare; do
  echo "$kind: median $( [ "$kind" = sembrani ] && echo "time to health" || echo "time to the first painted page") $(median <"$work/$kind-ms") ms," \
    "median PSS idle $(mib "$(median <"$work/$kind-pss" | cut -d. -f1)") MiB"
done
