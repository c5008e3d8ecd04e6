// Keys decoded from the bytes terminals send: escape sequences, UTF-8, and
// keys that are not whole yet.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_keys.h"

namespace {

TerminalKey decode(const std::string& bytes, bool complete) {
    return decodeTerminalKey({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, complete);
}

TEST(TerminalKeys, DecodesWhatTerminalsSend) {
    const struct {
        std::string bytes;
        int length;
        int code;
        int scanCode;
    } cases[] = {
        {"a", 1, 'a', 0},
        {"\r", 1, 13, 0},
        {"\x7f", 1, 8, 0},
        {"\x08", 1, 8, 0},
        {"\x03", 1, 3, 0},
        {"\x1b", 1, 27, 0},             // Esc on its own
        {"\x1bx", 1, 27, 0},            // Esc, then another key
        {"\x1b[A", 3, 0, 0x48},         // arrows
        {"\x1b[B", 3, 0, 0x50},
        {"\x1b[C", 3, 0, 0x4D},
        {"\x1b[D", 3, 0, 0x4B},
        {"\x1bOA", 3, 0, 0x48},         // arrows in application mode
        {"\x1b[1;5C", 6, 0, 0x4D},      // Ctrl+Right: the modifier is dropped
        {"\x1b[H", 3, 0, 0x47},
        {"\x1b[F", 3, 0, 0x4F},
        {"\x1b[1~", 4, 0, 0x47},
        {"\x1b[2~", 4, 0, 0x52},
        {"\x1b[3~", 4, 0, 0x53},
        {"\x1b[4~", 4, 0, 0x4F},
        {"\x1b[5~", 4, 0, 0x49},
        {"\x1b[6~", 4, 0, 0x51},
        {"\x1bOP", 3, 0, 0x3B},         // F1 to F4
        {"\x1bOS", 3, 0, 0x3E},
        {"\x1b[[A", 4, 0, 0x3B},        // the Linux console's F1
        {"\x1b[15~", 5, 0, 0x3F},       // F5
        {"\x1b[17~", 5, 0, 0x40},       // F6
        {"\x1b[21~", 5, 0, 0x44},       // F10
        {"\x1b[23~", 5, 0, 0x85},       // F11
        {"\x1b[24~", 5, 0, 0x86},       // F12
        {"\x1b[Z", 3, 0, 0x0F},         // Shift+Tab
        {"\x1b[99~", 5, -1, 0},         // unknown: skipped whole
        {"\x1b[200~x", 6, -1, 0},       // bracketed paste marker
        {"\xc3\xa5", 2, 0x86, 0},       // a-ring in UTF-8
        {"\xc3\x96", 2, 0x99, 0},       // O-umlaut
        {"\xe2\x95\x94", 3, 0xC9, 0},   // a double box corner
        {"\xe2\x82\xac", 3, -1, 0},     // the euro sign: not in code page 437
        {"\xc3", 1, -1, 0},             // a cut character once the input is complete
        {"\xff", 1, -1, 0},
        {"ab", 1, 'a', 0},              // one key at a time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const TerminalKey key = decode(c.bytes, true);
        EXPECT_EQ(key.length, c.length);
        EXPECT_EQ(key.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(key.scanCode, c.scanCode);
        }
    }
}

TEST(TerminalKeys, WaitsForTheRestOfAKeyWhileMoreMayCome) {
    for (const std::string partial : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1bO", "\x1b[[", "\xe2\x95"}) {
        SCOPED_TRACE(testing::PrintToString(partial));
        EXPECT_EQ(decode(partial, false).length, 0);
        EXPECT_GT(decode(partial, true).length, 0);
    }
    // A sequence longer than any key is dropped rather than waited for.
    const std::string endless = "\x1b[" + std::string(100, '1');
    EXPECT_GT(decode(endless, false).length, 0);
}

}  // namespace
