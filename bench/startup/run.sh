#!/usr/bin/env bash
# Start-up benchmark: the app against a bare Qt Widgets window, each quitting
# right after its first frame, and the app until its Panchang tab shows a reading
# (first useful frame), from the local service and from the stored copy with the
# service unreachable. Prints median wall time and peak RSS and their ratios.
# Prints figures only; never fails on speed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${ASTRO_BENCH_BUILD:-build-release}
runs=${RUNS:-10}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target astro astro-service bench_minimal_window -j"$(nproc)" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
home=$(mktemp -d)
service_pid=
cleanup() {
  [[ -n "$service_pid" ]] && { kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; }
  rm -rf "$home"
}
trap cleanup EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"

measure() { # prints "milliseconds kilobytes" for each run
  local rc=0
  timeout 30 "$@" >/dev/null 2>&1 || rc=$? # warm-up, and a guard against a run that never ends
  ((rc != 124)) || { echo "bench: $1 did not finish within 30 s" >&2; exit 1; }
  local start end kb
  for _ in $(seq "$runs"); do
    # Wall time from the shell's microsecond clock with nothing wrapped around the
    # program: /usr/bin/time counts in hundredths, and it and timeout each add a few
    # milliseconds of their own. Peak RSS comes from a run of its own.
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/[.,]/}
    kb=$(/usr/bin/time -f "%M" timeout 30 "$@" 2>&1 >/dev/null | tail -n 1)
    echo "$(((end - start) / 100)) $kb" | awk '{ printf "%.1f %s\n", $1 / 10, $2 }'
  done
}

median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }

app=$(measure "$build/app/astro" --exit-after-first-frame --base http://127.0.0.1:9)
bare=$(measure "$build/bench/startup/bench_minimal_window")

# The local service, for the first useful frame; its first reply also leaves the
# stored copy that the offline run shows.
"$build/service/astro-service" --port 0 --data "$home/service" >"$home/service.log" 2>&1 &
service_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$home/service.log")
  [[ -n "$port" ]] && break
  sleep 0.1
done
[[ -n "$port" ]] || { echo "bench: astro-service did not start" >&2; exit 1; }
live=$(measure "$build/app/astro" --exit-after-first-reading --base "http://127.0.0.1:$port")
copy=$(measure "$build/app/astro" --exit-after-first-reading --base http://127.0.0.1:9)

col() { cut -d' ' -f"$1" | median; }
app_t=$(col 1 <<<"$app"); app_m=$(col 2 <<<"$app")
bare_t=$(col 1 <<<"$bare"); bare_m=$(col 2 <<<"$bare")
live_t=$(col 1 <<<"$live"); live_m=$(col 2 <<<"$live")
copy_t=$(col 1 <<<"$copy"); copy_m=$(col 2 <<<"$copy")
printf '%-34s %10s %12s\n' "" "time (ms)" "peak RSS (KB)"
printf '%-34s %10s %12s\n' "astro, first frame" "$app_t" "$app_m"
printf '%-34s %10s %12s\n' "astro, Panchang from stored copy" "$copy_t" "$copy_m"
printf '%-34s %10s %12s\n' "astro, Panchang from local service" "$live_t" "$live_m"
printf '%-34s %10s %12s\n' "bare Qt window" "$bare_t" "$bare_m"
awk -v a="$app_t" -v b="$bare_t" -v am="$app_m" -v bm="$bare_m" -v c="$copy_t" -v l="$live_t" \
  'BEGIN { printf "ratios: first frame %.2f (goal <= 1.2), memory %.2f (goal <= 1.5)\n", (b>0?a/b:0), (bm>0?am/bm:0);
           printf "        first reading from the copy %.2f (goal <= 1.5), from the service %.2f\n", (b>0?c/b:0), (b>0?l/b:0) }'
