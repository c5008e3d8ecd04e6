#!/usr/bin/env bash
# How fast the lossless capture runs, beside ffmpeg alone on the same frames.
#
#   bench/capture_pace.sh [--runs N] [--build DIR] [CAPTURE OPTIONS...]
#
# e.g. bench/capture_pace.sh, bench/capture_pace.sh --seconds 30,
# bench/capture_pace.sh --ffv1. Each run times the whole capture
# (demo-capture --lossless, the show rendered and encoded into a file), then
# ffmpeg alone with the same arguments, reading the same picture and sound
# from files (recorded once through a stand-in ffmpeg on PATH). Reports
# frames, seconds of show, each wall time and CPU time (user and system, all
# processes), x real time and the ratios of the capture to the encoder alone;
# the last line gives the medians. On a loaded machine the wall times and
# their ratio vary from run to run; the CPU times much less.
# Needs about 1.8 GB in TMPDIR for the whole show's raw frames.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
build=build
while [[ $# -gt 0 ]]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        *) break ;;
    esac
done
capture=$build/demo-capture
ffmpeg=$(command -v ffmpeg) || { echo "capture_pace: ffmpeg is not on PATH" >&2; exit 1; }
[[ -x $capture ]] || { echo "capture_pace: build $capture first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/capture-pace.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The stand-in records its arguments, the picture (standard input) and the
# sound (descriptor 3), reading both at once as ffmpeg does.
mkdir "$work/bin"
cat > "$work/bin/ffmpeg" <<EOF
#!/bin/sh
printf '%s\n' "\$@" > "$work/arguments"
cat <&3 > "$work/sound.raw" &
cat > "$work/frames.raw"
wait
EOF
chmod +x "$work/bin/ffmpeg"
PATH="$work/bin:$PATH" "$capture" --data data --lossless --out "$work/recorded.mkv" --log "$work/log.csv" "$@" \
    > /dev/null
frames=$(( $(wc -l < "$work/log.csv") - 1 ))
# Its arguments (the program is not among them) without the output file,
# then an output of its own.
mapfile -t arguments < "$work/arguments"
arguments=("${arguments[@]:0:${#arguments[@]}-1}" "file:$work/alone.mkv")

# Wall and CPU seconds (user and system, children included) of a command,
# its output dropped.
timed() {
    local TIMEFORMAT='%R %U %S' times
    times=$({ time "$@" > /dev/null 2>&1; } 2>&1)
    read -r wall user system <<< "$times"
    echo "$wall $(echo "$user + $system" | bc -l)"
}

show=$(echo "$frames * 1000 / 70086" | bc -l)
printf 'capture: %s --data data --lossless %s\n' "$capture" "$*"
printf 'encoder alone: ffmpeg %s\n' "${arguments[*]}"
printf '%d frames, %.2f s of show, %d runs, load average %s\n' "$frames" "$show" "$runs" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
row() {  # name, capture wall and CPU, encoder wall and CPU
    printf '%-7s %10.3f %8.3f %8.1f %10.3f %8.3f %8.3f %8.3f\n' "$1" "$2" "$3" "$(echo "$show / $2" | bc -l)" "$4" \
        "$5" "$(echo "$2 / $4" | bc -l)" "$(echo "$3 / $5" | bc -l)"
}
printf '%-7s %10s %8s %8s %10s %8s %8s %8s\n' run capture_s cpu_s x_real encoder_s cpu_s ratio cpu_ratio
walls=() cpus=() encoderWalls=() encoderCpus=()
for ((run = 1; run <= runs; ++run)); do
    read -r wall cpu < <(timed "$capture" --data data --lossless --out "$work/show.mkv" "$@")
    read -r encoderWall encoderCpu < <(timed "$ffmpeg" "${arguments[@]}" < "$work/frames.raw" 3< "$work/sound.raw")
    walls+=("$wall") cpus+=("$cpu") encoderWalls+=("$encoderWall") encoderCpus+=("$encoderCpu")
    row "$run" "$wall" "$cpu" "$encoderWall" "$encoderCpu"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
row median "$(median "${walls[@]}")" "$(median "${cpus[@]}")" "$(median "${encoderWalls[@]}")" \
    "$(median "${encoderCpus[@]}")"
printf 'sizes: capture %d bytes, encoder alone %d bytes\n' "$(stat -c %s "$work/show.mkv")" \
    "$(stat -c %s "$work/alone.mkv")"
