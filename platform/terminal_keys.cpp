/*
 * Turns the first key in a buffer of terminal bytes into one of three results: a console key code,
 * 0 with a PC scan code, or a count of bytes to skip. decodeTerminalKey sorts by the first byte.
 * ESC leads to the control-sequence or "ESC O" decoding, bytes 0x80 and up go to the UTF-8
 * decoder, and the rest pass through, with 0x7F also read as Backspace. A decoder returns length
 * 0, meaning wait for more bytes, only when complete is false.
 */
#include "platform/terminal_keys.h"

#include "platform/cp437.h"

namespace {

// Extended keys of the PC keyboard: the scan code the key read gives after 0.
constexpr uint8_t scanF1 = 0x3B;
constexpr uint8_t scanF6 = 0x40;
constexpr uint8_t scanF11 = 0x85;
constexpr uint8_t scanF12 = 0x86;
constexpr uint8_t scanHome = 0x47;
constexpr uint8_t scanUp = 0x48;
constexpr uint8_t scanPageUp = 0x49;
constexpr uint8_t scanLeft = 0x4B;
constexpr uint8_t scanRight = 0x4D;
constexpr uint8_t scanEnd = 0x4F;
constexpr uint8_t scanDown = 0x50;
constexpr uint8_t scanPageDown = 0x51;
constexpr uint8_t scanInsert = 0x52;
constexpr uint8_t scanDelete = 0x53;
constexpr uint8_t scanShiftTab = 0x0F;

TerminalKey extended(int length, uint8_t scanCode) {
    return {length, 0, scanCode};
}

// The key a final letter of "ESC [" or "ESC O" stands for, 0 for none.
uint8_t letterKey(uint8_t letter) {
    switch (letter) {
    case 'A': return scanUp;
    case 'B': return scanDown;
    case 'C': return scanRight;
    case 'D': return scanLeft;
    case 'H': return scanHome;
    case 'F': return scanEnd;
    case 'P': return scanF1;
    case 'Q': return scanF1 + 1;
    case 'R': return scanF1 + 2;
    case 'S': return scanF1 + 3;
    case 'Z': return scanShiftTab;
    default: return 0;
    }
}

// The key of "ESC [ n ~".
uint8_t numberKey(int number) {
    switch (number) {
    case 1: case 7: return scanHome;
    case 2: return scanInsert;
    case 3: return scanDelete;
    case 4: case 8: return scanEnd;
    case 5: return scanPageUp;
    case 6: return scanPageDown;
    // Example: ESC [ 1 5 ~ gives 15, so F1's scan code plus 4, which is F5. 16 and 22 fall in gaps
    // and give 0.
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(scanF1 + number - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(scanF6 + number - 17);
    case 23: return scanF11;
    case 24: return scanF12;
    default: return 0;
    }
}

// "ESC [" and what follows: parameters, then one final byte.
TerminalKey decodeControlSequence(std::span<const uint8_t> bytes, bool complete) {
    const size_t size = bytes.size();
    // Only ESC [ so far. With complete true it is a lone Esc of one byte, and the '[' is then
    // decoded as the next key.
    if (size == 2) {
        return complete ? TerminalKey{1, 27, 0} : TerminalKey{};
    }
    if (bytes[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
        if (size == 3) {
            return complete ? TerminalKey{3, -1, 0} : TerminalKey{};
        }
        const uint8_t letter = bytes[3];
        if (letter >= 'A' && letter <= 'E') {
            return extended(4, static_cast<uint8_t>(scanF1 + (letter - 'A')));
        }
        return {4, -1, 0};
    }
    int number = 0;
    bool firstParameter = true;
    // Parameters start after ESC [. Example: ESC [ 1 ; 5 A takes 1 as the number and stops
    // counting at ';'. 'A' then ends the sequence as Up, with length 6.
    for (size_t at = 2; at < size; ++at) {
        const uint8_t byte = bytes[at];
        const int length = static_cast<int>(at + 1);
        if (byte >= '0' && byte <= '9') {
            // The cap keeps a long run of digits from overflowing; such numbers match no key.
            if (firstParameter && number < 1000) {
                number = number * 10 + (byte - '0');
            }
        } else if (byte == ';') {
            firstParameter = false;  // modifiers (Shift, Ctrl) are not told apart
        } else if (byte >= 0x20 && byte <= 0x3F) {
            // other parameter and intermediate bytes
        } else if (byte >= 0x40 && byte <= 0x7E) {
            const uint8_t scanCode = byte == '~' ? numberKey(number) : letterKey(byte);
            return scanCode != 0 ? extended(length, scanCode) : TerminalKey{length, -1, 0};
        } else {
            // A byte outside the sequence ranges, such as a new ESC, is left to start the next
            // key.
            return {static_cast<int>(at), -1, 0};  // broken sequence: drop what came before
        }
        if (length >= static_cast<int>(terminalKeyMaxBytes)) {
            return {length, -1, 0};
        }
    }
    // The bytes ran out before a final byte: wait for more, or drop them all when no more will
    // come.
    return complete ? TerminalKey{static_cast<int>(size), -1, 0} : TerminalKey{};
}

// A UTF-8 character, as its code page 437 byte.
TerminalKey decodeUtf8(std::span<const uint8_t> bytes, bool complete) {
    const uint8_t lead = bytes[0];
    int length = 0;
    char32_t character = 0;
    // The lead byte gives the length and its payload bits. C0, C1, 0x80 to 0xBF and 0xF5 and up
    // fall to the one-byte drop below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
    } else {
        return {1, -1, 0};
    }
    for (int at = 1; at < length; ++at) {
        if (static_cast<size_t>(at) >= bytes.size()) {
            return complete ? TerminalKey{at, -1, 0} : TerminalKey{};
        }
        const uint8_t next = bytes[at];
        if ((next & 0xC0) != 0x80) {
            // A byte that is not a continuation ends the character early, and it stays to start
            // the next key.
            return {at, -1, 0};
        }
        // Example: E2 94 80 builds 0x2, then 0x94, then 0x2500.
        character = (character << 6) | (next & 0x3F);
    }
    return {length, cp437FromUnicode(character), 0};
}

}  // namespace

TerminalKey decodeTerminalKey(std::span<const uint8_t> bytes, bool complete) {
    const uint8_t first = bytes[0];
    if (first == 0x1B) {
        if (bytes.size() == 1) {
            return complete ? TerminalKey{1, 27, 0} : TerminalKey{};
        }
        if (bytes[1] == '[') {
            return decodeControlSequence(bytes, complete);
        }
        if (bytes[1] == 'O') {
            if (bytes.size() == 2) {
                // As with ESC [, an unfinished ESC O ends as a lone Esc, and the 'O' is then
                // decoded as an ordinary key.
                return complete ? TerminalKey{1, 27, 0} : TerminalKey{};
            }
            const uint8_t scanCode = letterKey(bytes[2]);
            return scanCode != 0 ? extended(3, scanCode) : TerminalKey{3, -1, 0};
        }
        return {1, 27, 0};  // Esc, then another key
    }
    if (first == 0x7F || first == 0x08) {
        return {1, 8, 0};
    }
    if (first < 0x80) {
        return {1, first, 0};
    }
    return decodeUtf8(bytes, complete);
}
