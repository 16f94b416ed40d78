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

names=(app bare live copy)
cmd_app=("$build/app/astro" --exit-after-first-frame --base http://127.0.0.1:9)
cmd_bare=("$build/bench/startup/bench_minimal_window")
cmd_live=("$build/app/astro" --exit-after-first-reading --base "http://127.0.0.1:$port")
cmd_copy=("$build/app/astro" --exit-after-first-reading --base http://127.0.0.1:9)
# The first-frame runs keep a store of their own, which no reply ever reaches.
declare -A dir=([app]="$home/empty" [bare]="$home/user" [live]="$home/user" [copy]="$home/user")

run() { # NAME [WRAPPER...]: runs that program once in its own home, through WRAPPER if given
  local -n cmd="cmd_$1"
  local d=${dir[$1]}
  shift
  XDG_DATA_HOME="$d/data" XDG_CONFIG_HOME="$d/config" "$@" "${cmd[@]}"
}

for name in "${names[@]}"; do # warm-up, and a guard against a run that never ends
  rc=0
  run "$name" timeout 30 >/dev/null 2>&1 || rc=$?
  ((rc != 124)) || { echo "bench: $name did not finish within 30 s" >&2; exit 1; }
done

# Rounds run every program once in turn, so a change in the machine's load falls
# on all of them alike. Wall time comes from the shell's microsecond clock with
# nothing wrapped around the program (/usr/bin/time counts in hundredths, and it
# and timeout each add a few milliseconds); peak RSS from a run of its own.
declare -A ms kb
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    start=${EPOCHREALTIME/[.,]/}
    run "$name" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/[.,]/}
    ms[$name]+="$(((end - start) / 100)) "
    kb[$name]+="$(run "$name" /usr/bin/time -f "%M" timeout 30 2>&1 >/dev/null | tail -n 1) "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }
declare -A t m
for name in "${names[@]}"; do
  t[$name]=$(median <<<"${ms[$name]}" | awk '{ printf "%.1f", $1 / 10 }')
  m[$name]=$(median <<<"${kb[$name]}")
done
printf '%-34s %10s %12s\n' "" "time (ms)" "peak RSS (KB)"
printf '%-34s %10s %12s\n' "astro, first frame" "${t[app]}" "${m[app]}"
printf '%-34s %10s %12s\n' "astro, Panchang from stored copy" "${t[copy]}" "${m[copy]}"
printf '%-34s %10s %12s\n' "astro, Panchang from local service" "${t[live]}" "${m[live]}"
printf '%-34s %10s %12s\n' "bare Qt window" "${t[bare]}" "${m[bare]}"
awk -v a="${t[app]}" -v b="${t[bare]}" -v am="${m[app]}" -v bm="${m[bare]}" -v c="${t[copy]}" -v l="${t[live]}" \
  'BEGIN { printf "ratios: first frame %.2f (goal <= 1.2), memory %.2f (goal <= 1.5)\n", (b>0?a/b:0), (bm>0?am/bm:0);
           printf "        first reading from the copy %.2f (goal <= 1.5), from the service %.2f\n", (b>0?c/b:0), (b>0?l/b:0) }'
