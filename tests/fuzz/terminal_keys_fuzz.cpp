// Fuzz target of the terminal key decoder: any bytes, as they arrive and once
// they are all there, decode key by key without a read outside them; every
// key uses at least one byte once the input is complete and no more than the
// longest key; a key decided before the rest of the bytes arrived is the key
// the whole input gives there.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/terminal_keys.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkKey(const TerminalKey& key, size_t available, bool complete) {
    require(key.length >= 0 && static_cast<size_t>(key.length) <= available);
    require(static_cast<size_t>(key.length) <= terminalKeyMaxBytes);
    require(key.code >= -1 && key.code <= 255);
    require(key.length > 0 || (!complete && available < terminalKeyMaxBytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    size_t at = 0;
    while (at < size) {
        const std::span<const uint8_t> rest = bytes.subspan(at);
        const TerminalKey whole = decodeTerminalKey(rest, true);
        checkKey(whole, rest.size(), true);
        // The same key read while the bytes still arrive, one at a time.
        for (size_t arrived = 1; arrived <= rest.size() && arrived <= terminalKeyMaxBytes; ++arrived) {
            const TerminalKey partial = decodeTerminalKey(rest.first(arrived), false);
            checkKey(partial, arrived, false);
            if (partial.length > 0) {
                require(partial.length == whole.length && partial.code == whole.code);
                require(partial.code != 0 || partial.scanCode == whole.scanCode);
                break;
            }
        }
        at += static_cast<size_t>(whole.length);
    }
    return 0;
}
