#!/usr/bin/env bash
# The tree's own checks refuse what they are for: each case plants one file
# with one include (or a merge conflict) into an empty tree and runs the
# check over it. Usage: tree_checks_test.sh SOURCE_ROOT
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# file | line it holds | expected result of tools/check-layering
cases=(
  'gif/gif_reader.cpp            | #include "display/screen.h"          | refused'
  'display/screen.cpp            | #include "control/frame_clock.h"     | refused'
  'display/screen.cpp            | #include "platform/hardware.h"       | refused'
  'display/screen.cpp            | #include "platform/video.h"          | accepted'
  'control/frame_clock.cpp       | #include "control/run_sequence.h"    | refused'
  'control/frame_clock.h         | #include "control/show.h"            | refused'
  'control/frame_clock.cpp       | #include "control/music_session.h"   | accepted'
  'control/run_sequence.cpp      | #include "effects/parttwo/part_two.h" | refused'
  'control/show.cpp              | #include "effects/parttwo/part_two.h" | accepted'
  'control/show.cpp              | #include "platform/live/window.h"    | refused'
  'control/show.cpp              | #include "control/run_sequence.h"    | refused'
  'effects/partone/part_one.cpp  | #include "control/run_sequence.h"    | refused'
  'effects/partone/part_one.cpp  | #include "control/frame_clock.h"     | accepted'
  'effects/parttwo/part_two.cpp  | #include <SDL.h>                     | refused'
  'display/screen.cpp            | #include <xmp.h>                     | refused'
  'gif/gif_reader.cpp            | #include <emscripten.h>              | refused'
  'platform/console_text.cpp     | #include "platform/live/window.h"    | refused'
  'platform/live/live_video.cpp  | #include "display/screen.h"          | refused'
  'platform/capture/capture_platform.cpp | #include "control/frame_clock.h" | refused'
  'platform/capture/capture_platform.cpp | #include "platform/native_frame.h" | accepted'
  'platform/live/live_main.cpp   | #include "control/run_sequence.h"    | accepted'
  'platform/capture/capture_still.cpp | #include "effects/partone/part_one.h" | accepted'
  'tests/anything_test.cpp       | #include "platform/live/window.h"    | accepted'
)

for entry in "${cases[@]}"; do
    IFS='|' read -r file line expected <<<"$entry"
    file=$(echo "$file" | xargs)
    line=$(echo "$line" | sed 's/^ *//; s/ *$//')
    expected=$(echo "$expected" | xargs)
    rm -rf "$work/tree" && mkdir -p "$work/tree/$(dirname "$file")"
    echo "$line" >"$work/tree/$file"
    included=$(echo "$line" | sed -n 's/.*"\(.*\)".*/\1/p')
    if [ -n "$included" ]; then
        mkdir -p "$work/tree/$(dirname "$included")" && touch "$work/tree/$included"
    fi
    if "$root/tools/check-layering" "$work/tree" >"$work/out" 2>&1; then result=accepted; else result=refused; fi
    if [ "$result" != "$expected" ]; then
        echo "FAIL: $file with $line: $result, expected $expected"
        cat "$work/out"
        failures=$((failures + 1))
    fi
done

# Merge conflict markers, also where the tree is no git checkout.
rm -rf "$work/tree" && mkdir -p "$work/tree"
printf 'kept\n' >"$work/tree/README.md"
if ! "$root/tools/check-conflict-markers" "$work/tree" >"$work/out"; then
    echo "FAIL: a clean tree is refused"; cat "$work/out"; failures=$((failures + 1))
fi
printf 'ours\n=======\ntheirs\n' >"$work/tree/notes.txt"
if "$root/tools/check-conflict-markers" "$work/tree" >"$work/out"; then
    echo "FAIL: a conflict's ======= line is not seen"; failures=$((failures + 1))
fi
printf '<<<<<<< HEAD\nours\n' >"$work/tree/notes.txt"
if "$root/tools/check-conflict-markers" "$work/tree" >"$work/out"; then
    echo "FAIL: a conflict's <<<<<<< line is not seen"; failures=$((failures + 1))
fi

if [ $failures -gt 0 ]; then
    exit 1
fi
echo "the tree checks refuse every planted fault and accept what is allowed"
