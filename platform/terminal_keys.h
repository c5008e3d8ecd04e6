// Keys decoded from the bytes a text terminal sends: escape sequences of the
// common terminals and the Linux console, and UTF-8 characters, as the
// console key read gives them (a code page 437 byte: 27 for Esc, 13 for
// Enter, 8 for Backspace; for an extended key 0 and then its PC scan code).
//
// Pure: no terminal settings, no signals, no state. Any bytes are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The most bytes a key can take. A control sequence that reaches this length
// without ending is dropped rather than waited for, so a reader needs to
// hold no more than this many bytes of an unfinished key.
inline constexpr std::size_t terminalKeyMaxBytes = 64;

// One key decoded from the bytes a terminal sends.
struct TerminalKey {
    int length = 0;        // bytes used; 0: the bytes so far begin a longer key
    int code = -1;         // -1: the bytes stand for no key of ours (skip them)
    uint8_t scanCode = 0;  // for code 0, the extended key's scan code
};

// Decodes the key at the start of bytes (not empty). With complete false more
// bytes may still come, so a lone Esc or a partial sequence gives length 0;
// with complete true they are decoded as they stand.
TerminalKey decodeTerminalKey(std::span<const uint8_t> bytes, bool complete);
