#!/bin/sh
# The core reaches the outside only through platform/: no SDL, libxmp or
# Emscripten (browser) header may be included by anything outside it.
cd "$1" || exit 2
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|xmp|emscripten)' \
    control display gif effects 2>/dev/null)
if [ -n "$hits" ]; then
    echo "platform headers included by the core:"
    echo "$hits"
    exit 1
fi
echo "core includes no SDL, libxmp or Emscripten header"
