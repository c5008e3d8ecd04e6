// Console text as the platforms show it: the code page 437 font, the BIOS
// teletype drawing on the 320x200 screen, and the conversion to UTF-8.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "control/run_sequence.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/hardware.h"
#include "platform/teletype.h"
#include "platform/video.h"

namespace {

bool lit(const Glyph& glyph, int row, int column) {
    return (glyph[row] & (0x80 >> column)) != 0;
}

bool blank(const Glyph& glyph) {
    return glyph == Glyph{};
}

TEST(ConsoleFont, EveryCharacterHasItsOwnGlyph) {
    std::set<Glyph> seen;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const Glyph& glyph = cp437Font[code];
        if (code == 0x00 || code == 0x20 || code == 0xFF) {  // the blanks
            EXPECT_TRUE(blank(glyph));
            continue;
        }
        EXPECT_FALSE(blank(glyph));
        EXPECT_TRUE(seen.insert(glyph).second) << "drawn like an earlier character";
    }
}

TEST(ConsoleFont, LettersAndDigitsKeepTheirSpacing) {
    std::string letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    letters += "\x86\x84\x94\x8F\x8E\x99";  // a-ring, a-umlaut, o-umlaut and the capitals
    const std::string descenders = "gjpqy";
    for (const char character : letters) {
        SCOPED_TRACE(character);
        const Glyph& glyph = cp437Font[static_cast<uint8_t>(character)];
        for (int row = 0; row < glyphSize; ++row) {
            EXPECT_FALSE(lit(glyph, row, 7));  // a gap to the next character
        }
        if (descenders.find(character) == std::string::npos) {
            EXPECT_EQ(glyph[7], 0);  // a gap to the next row of text
        }
    }
}

TEST(ConsoleFont, AccentedLettersAreTheirLetterUnderAnAccent) {
    const struct {
        uint8_t accented;
        char letter;
    } pairs[] = {{0x84, 'a'}, {0x94, 'o'}, {0x81, 'u'}, {0x82, 'e'}, {0xA4, 'n'}, {0x98, 'y'}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.letter);
        const Glyph& accented = cp437Font[pair.accented];
        const Glyph& letter = cp437Font[static_cast<uint8_t>(pair.letter)];
        for (int row = 2; row < glyphSize; ++row) {
            EXPECT_EQ(accented[row], letter[row]);
        }
        EXPECT_NE(accented[0] | accented[1], 0);
    }
    // The dots of a-umlaut and o-umlaut are the same; the ring is not.
    EXPECT_EQ(cp437Font[0x84][0], cp437Font[0x94][0]);
    EXPECT_NE(cp437Font[0x86][0], cp437Font[0x84][0]);
}

// Box drawing characters meet their neighbours: their lines reach the cell's
// edges exactly where they lead, single lines at pixels 3 and 4, double lines
// at 2 and 5.
TEST(ConsoleFont, BoxLinesMeetAtTheCellEdges) {
    constexpr uint8_t none = 0x00;
    constexpr uint8_t single = 0x18;    // pixels 3 and 4
    constexpr uint8_t doubled = 0x24;   // pixels 2 and 5
    const struct {
        uint8_t code;
        uint8_t top, bottom, left, right;  // the edge pixels, bit 7 first (top or left)
    } boxes[] = {
        {0xB3, single, single, none, none},        // vertical
        {0xC4, none, none, single, single},        // horizontal
        {0xC5, single, single, single, single},    // cross
        {0xDA, none, single, none, single},        // top left corner
        {0xBA, doubled, doubled, none, none},      // double vertical
        {0xCD, none, none, doubled, doubled},      // double horizontal
        {0xC9, none, doubled, none, doubled},      // double top left corner
        {0xBC, doubled, none, doubled, none},      // double bottom right corner
        {0xCE, doubled, doubled, doubled, doubled},
        {0xD1, none, single, doubled, doubled},    // double horizontal, single down
        {0xD6, none, doubled, none, single},       // single right, double down
        {0xB5, single, single, doubled, none},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.code);
        const Glyph& glyph = cp437Font[box.code];
        uint8_t left = 0;
        uint8_t right = 0;
        for (int row = 0; row < glyphSize; ++row) {
            left |= static_cast<uint8_t>((glyph[row] >> 7) << (7 - row));
            right |= static_cast<uint8_t>((glyph[row] & 1) << (7 - row));
        }
        EXPECT_EQ(glyph[0], box.top);
        EXPECT_EQ(glyph[7], box.bottom);
        EXPECT_EQ(left, box.left);
        EXPECT_EQ(right, box.right);
    }
}

// The screen read back as text: each 8x8 cell matched against the font.
std::vector<std::string> screenText() {
    std::vector<std::string> rows;
    for (int row = 0; row < teletypeRows; ++row) {
        std::string text;
        for (int column = 0; column < teletypeColumns; ++column) {
            Glyph cell{};
            for (int y = 0; y < glyphSize; ++y) {
                for (int x = 0; x < glyphSize; ++x) {
                    const uint8_t pixel = displayMemory[(row * 8 + y) * screenWidth + column * 8 + x];
                    EXPECT_TRUE(pixel == 0 || pixel == teletypeColour);
                    if (pixel != 0) {
                        cell[y] |= static_cast<uint8_t>(0x80 >> x);
                    }
                }
            }
            char found = '?';
            for (int code = 0; code < 256; ++code) {
                if (cp437Font[code] == cell) {
                    found = static_cast<char>(code == 0 || code == 0xFF ? ' ' : code);
                    break;
                }
            }
            text += found;
        }
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

class Teletype : public ::testing::Test {
protected:
    void SetUp() override {
        hardwareReset();
        hardwareSetMode(DisplayMode::graphics);
        teletypeHome();
    }
};

TEST_F(Teletype, TheDisclaimerWrapsSoThatEveryRowBeginsWithASpace) {
    teletypeWrite(std::string(disclaimerText) + "\n");  // a line print
    const std::vector<std::string> expected = {
        " OBS! Detta demo \x84r ingen politisk",
        " propaganda och har inget politiskt",
        " budskap. Detta \x84r ett verk av",
        " konstn\x84rlig art, och eventuella",
        std::string(" liknelser och sammantr\x84") + "ffanden",
        " \x84r helt slumpm\x84ssiga. Vi ansvarar inte",  // 39 bytes and the first space
        " f\x94r eventuella f\x94ljder av att uppleva",
        " detta demo.",
        " Tryck ESC f\x94r att avsluta.",
    };
    const std::vector<std::string> rows = screenText();
    for (size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows[row], row < expected.size() ? expected[row] : "");
    }
    EXPECT_EQ(teletypeCursor().row, 10);  // after the final two newlines
    EXPECT_EQ(teletypeCursor().column, 0);
    for (size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(rows[row][0], ' ');
    }
}

TEST_F(Teletype, AFullRowWrapsAndANewlineAfterItLeavesAnEmptyRow) {
    teletypeWrite(std::string(40, 'x'));
    EXPECT_EQ(teletypeCursor().row, 1);
    EXPECT_EQ(teletypeCursor().column, 0);
    teletypeWrite("\ny");
    const std::vector<std::string> rows = screenText();
    EXPECT_EQ(rows[0], std::string(40, 'x'));
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], "y");
}

TEST_F(Teletype, ScrollsUpAtTheBottomWithAnEmptyRowBelow) {
    for (int line = 0; line < 25; ++line) {
        teletypeWrite("row " + std::to_string(line) + "\n");
    }
    const std::vector<std::string> rows = screenText();
    EXPECT_EQ(rows[0], "row 1");
    EXPECT_EQ(rows[23], "row 24");
    EXPECT_EQ(rows[24], "");
    EXPECT_EQ(teletypeCursor().row, 24);
    // A row full to the last column of the last row scrolls too.
    teletypeWrite(std::string(40, 'z'));
    EXPECT_EQ(screenText()[23], std::string(40, 'z'));
    EXPECT_EQ(teletypeCursor().row, 24);
    // The scrolled-in row is colour 0 whatever was there.
    displayMemory.fill(9);
    teletypeWrite("\n");
    for (int offset = screenBytes - 8 * screenWidth; offset < screenBytes; ++offset) {
        ASSERT_EQ(displayMemory[offset], 0);
    }
    EXPECT_EQ(displayMemory[0], 9);
}

TEST_F(Teletype, ControlBytesMoveTheCursorAsTheBiosDoes) {
    teletypePutByte('a');
    teletypePutByte(7);  // bell: nothing drawn, nothing moved
    EXPECT_EQ(teletypeCursor().column, 1);
    teletypePutByte(8);
    teletypePutByte(8);  // not past column 0
    EXPECT_EQ(teletypeCursor().column, 0);
    teletypePutByte('b');  // over the a
    teletypePutByte(10);   // a bare line feed keeps the column
    EXPECT_EQ(teletypeCursor().row, 1);
    EXPECT_EQ(teletypeCursor().column, 1);
    teletypePutByte('c');
    teletypePutByte(13);
    EXPECT_EQ(teletypeCursor().column, 0);
    const std::vector<std::string> rows = screenText();
    EXPECT_EQ(rows[0], "b");
    EXPECT_EQ(rows[1], " c");
}

std::string toUtf8(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        char out[3];
        const int length = cp437ToUtf8(static_cast<uint8_t>(byte), out);
        text.append(out, static_cast<size_t>(length));
    }
    return text;
}

TEST(Cp437ToUtf8, GivesTheCharactersATerminalShows) {
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"A~ \n\r\t", "A~ \n\r\t"},            // ASCII and controls pass unchanged
        {"\x01\x1b\x7f", "\x01\x1b\x7f"},
        {"\x84\x94\x86", "\u00e4\u00f6\u00e5"},  // Swedish
        {"\x8E\x99\x8F", "\u00c4\u00d6\u00c5"},
        {"\x80\x9F\xA8", "\u00c7\u0192\u00bf"},
        {"\xB0\xC9\xCD\xDB", "\u2591\u2554\u2550\u2588"},  // shades and boxes
        {"\xE0\xE1\xFB\xFE\xFF", "\u03b1\u00df\u221a\u25a0\u00a0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf8(c.bytes), c.utf8);
    }
    EXPECT_EQ(toUtf8(disclaimerText),
              " OBS! Detta demo \u00e4r ingen politisk \n propaganda och har inget politiskt \n"
              " budskap. Detta \u00e4r ett verk av \n konstn\u00e4rlig art, och eventuella \n"
              " liknelser och sammantr\u00e4ffanden \n \u00e4r helt slumpm\u00e4ssiga. Vi ansvarar"
              " inte  f\u00f6r eventuella f\u00f6ljder av att uppleva \n detta demo.\n"
              " Tryck ESC f\u00f6r att avsluta.\n");
}

TEST(Cp437ToUtf8, EveryUpperByteIsItsOwnCharacterBothWays) {
    std::set<char32_t> seen;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char32_t character = cp437Unicode[byte];
        EXPECT_GE(character, 0xA0u);
        EXPECT_TRUE(seen.insert(character).second) << byte;
        EXPECT_EQ(cp437FromUnicode(character), byte);
    }
    EXPECT_EQ(cp437FromUnicode(U'a'), 'a');
    EXPECT_EQ(cp437FromUnicode(U'\u20ac'), -1);  // the euro sign is not in the set
}

}  // namespace
