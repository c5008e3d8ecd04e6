#!/bin/sh
# Part one's pictures in data/ are what the picture program makes: it is run
# into a fresh folder and the files must match byte for byte.
tool="$1"
data="$2"
out=$(mktemp -d) || exit 2
trap 'rm -rf "$out"' EXIT
"$tool" "$out" || exit 1
status=0
for name in klumm2.gif bg.gif; do
    if cmp "$out/$name" "$data/$name"; then
        echo "$name: reproduced"
    else
        echo "$name: differs from data/$name (rerun the picture program into data/)"
        status=1
    fi
done
exit $status
