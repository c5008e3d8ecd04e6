#!/usr/bin/env bash
# CPU use of demo in percent of one core, all of the program's threads (main,
# timer, audio, renderer) together: while the disclaimer stands (from 0.2 s
# to 1.4 s after it appears), during part one (5 s to 35 s) and during part
# two (55 s to 115 s; with the composed music part two begins about 46 s
# after the disclaimer). --disclaimer measures the disclaimer only.
# Needs a display; on a machine without one: xvfb-run -a bench/demo_cpu.sh
# Usage: bench/demo_cpu.sh [--disclaimer] [build/demo] [data]
set -euo pipefail
only_disclaimer=0
if [ "${1:-}" = "--disclaimer" ]; then
    only_disclaimer=1
    shift
fi
demo=$(realpath "${1:-build/demo}")
cd "${2:-data}"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$demo" >"$output" </dev/null &
pid=$!
until grep -q "avsluta" "$output"; do
    kill -0 "$pid" 2>/dev/null || { echo "demo ended before the disclaimer" >&2; exit 1; }
    sleep 0.01
done
shown=$(date +%s%N)
# Nanoseconds on a CPU, summed over the threads.
cpu_ns() { { cat /proc/"$pid"/task/*/schedstat 2>/dev/null || true; } | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }
wait_until() { while [ $(( $(date +%s%N) - shown )) -lt $(( $1 * 1000000 )) ]; do sleep 0.01; done; }
# Percent of one core between two moments, in milliseconds after the disclaimer.
measure() {
    local name=$1 from=$2 to=$3 start_cpu start_wall end_cpu end_wall
    wait_until "$from"
    start_cpu=$(cpu_ns); start_wall=$(date +%s%N)
    wait_until "$to"
    end_cpu=$(cpu_ns); end_wall=$(date +%s%N)
    kill -0 "$pid" 2>/dev/null || { echo "demo ended before the measurement of $name" >&2; exit 1; }
    awk -v cpu=$((end_cpu - start_cpu)) -v wall=$((end_wall - start_wall)) -v name="$name" \
        'BEGIN { printf "demo %s: %.1f%% of one core\n", name, 100 * cpu / wall }'
}
measure "while the disclaimer stands" 200 1400
if [ "$only_disclaimer" = 0 ]; then
    measure "during part one" 5000 35000
    measure "during part two" 55000 115000
fi
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
