#!/usr/bin/env bash
# Start-up benchmark: the app against a bare Qt Widgets window, each quitting
# right after its first frame. Prints median wall time and peak RSS and their
# ratios. Prints figures only; never fails on speed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${ASTRO_BENCH_BUILD:-build-release}
runs=${RUNS:-10}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target astro bench_minimal_window -j"$(nproc)" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"

measure() { # prints "seconds kilobytes" for each run
  "$@" >/dev/null 2>&1 || true # warm-up
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1
  done
}

median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }

app=$(measure "$build/app/astro" --exit-after-first-frame --base http://127.0.0.1:9)
bare=$(measure "$build/bench/startup/bench_minimal_window")
app_t=$(cut -d' ' -f1 <<<"$app" | median); app_m=$(cut -d' ' -f2 <<<"$app" | median)
bare_t=$(cut -d' ' -f1 <<<"$bare" | median); bare_m=$(cut -d' ' -f2 <<<"$bare" | median)
printf '%-22s %10s %12s\n' "" "time (s)" "peak RSS (KB)"
printf '%-22s %10s %12s\n' "astro" "$app_t" "$app_m"
printf '%-22s %10s %12s\n' "bare Qt window" "$bare_t" "$bare_m"
awk -v a="$app_t" -v b="$bare_t" -v am="$app_m" -v bm="$bare_m" \
  'BEGIN { printf "ratios: time %.2f (goal <= 1.2), memory %.2f (goal <= 1.5)\n", (b>0?a/b:0), (bm>0?am/bm:0) }'
