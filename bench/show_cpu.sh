#!/usr/bin/env bash
# CPU use of demo during each part of the show, in percent of one core: all of
# the program's threads (main, timer, audio, renderer). Part one is measured
# from 5 s to 35 s after the disclaimer appears, part two from 55 s to 115 s
# (with the composed music part two begins about 46 s after the disclaimer).
# Needs a display; on a machine without one: xvfb-run -a bench/show_cpu.sh
# Usage: bench/show_cpu.sh [build/demo] [data]
set -euo pipefail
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
# Percent of one core between two moments, in seconds after the disclaimer.
measure() {
    local from=$1 to=$2 name=$3 start_cpu start_wall end_cpu end_wall
    while [ $(( $(date +%s%N) - shown )) -lt $(( from * 1000000000 )) ]; do sleep 0.05; done
    start_cpu=$(cpu_ns); start_wall=$(date +%s%N)
    while [ $(( $(date +%s%N) - shown )) -lt $(( to * 1000000000 )) ]; do sleep 0.05; done
    end_cpu=$(cpu_ns); end_wall=$(date +%s%N)
    kill -0 "$pid" 2>/dev/null || { echo "demo ended before the measurement of $name" >&2; exit 1; }
    awk -v cpu=$((end_cpu - start_cpu)) -v wall=$((end_wall - start_wall)) -v name="$name" \
        'BEGIN { printf "demo during %s: %.1f%% of one core\n", name, 100 * cpu / wall }'
}
measure 5 35 "part one"
measure 55 115 "part two"
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
