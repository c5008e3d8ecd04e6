#!/usr/bin/env bash
# CPU use of demo while the disclaimer stands, in percent of one core: all of
# the program's threads (main, timer, audio, renderer), measured from 0.2 s
# after the disclaimer appears for 1.2 s of its 2 s. Needs a display; on a
# machine without one: xvfb-run -a bench/disclaimer_cpu.sh
# Usage: bench/disclaimer_cpu.sh [build/demo] [data]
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
sleep 0.2
# Nanoseconds on a CPU, summed over the threads; and the threads.
cpu_ns() { { cat /proc/"$pid"/task/*/schedstat 2>/dev/null || true; } | awk '{ sum += $1 } END { print sum }'; }
threads() { ls /proc/"$pid"/task 2>/dev/null | tr '\n' ' ' || true; }
start_threads=$(threads)
start_cpu=$(cpu_ns)
start_wall=$(date +%s%N)
sleep 1.2
end_cpu=$(cpu_ns)
end_wall=$(date +%s%N)
end_threads=$(threads)
kill -TERM "$pid" 2>/dev/null || true  # the show is not measured here
wait "$pid" || true
if [ "$start_threads" != "$end_threads" ]; then
    echo "the disclaimer did not stand through the measurement (a loaded machine?); run it again ($start_threads / $end_threads)" >&2
    exit 1
fi
awk -v cpu=$((end_cpu - start_cpu)) -v wall=$((end_wall - start_wall)) \
    'BEGIN { printf "demo while the disclaimer stands: %.1f%% of one core\n", 100 * cpu / wall }'
