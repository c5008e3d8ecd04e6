// The window's pieces that need no window: the PC keyboard made from key
// events (scan codes, console keys, the type-ahead buffer), where the
// emulated screen goes in the window, and the sound setup menus.
#include <gtest/gtest.h>

#include <set>

#include "platform/live/keyboard.h"
#include "platform/live/layout.h"
#include "platform/live/setup_menu.h"

namespace {

// Each SDL key should give its set-one make code: one byte for ordinary keys, the byte after 0xE0
// for extended keys such as Up or right Ctrl, and 0 for keys the PC keyboard lacks.
TEST(ScanCodes, KeysGiveTheirSetOneMakeCodes) {
    const struct {
        SDL_Scancode key;
        uint8_t make;
    } keys[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_L, 0x26},      {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_SLASH, 0x35},
        {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_0, 0x52},
        // The keys sent after 0xE0 show their second byte.
        {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_LEFT, 0x4B},   {SDL_SCANCODE_DELETE, 0x53},
        {SDL_SCANCODE_RCTRL, 0x1D},  {SDL_SCANCODE_KP_ENTER, 0x1C},
        // No PC key.
        {SDL_SCANCODE_F13, 0},       {SDL_SCANCODE_MUTE, 0},
    };
    for (const auto& key : keys) {
        // The key's SDL name goes with a failure, so the failing row can be found in the table.
        EXPECT_EQ(scanCodeSet1(key.key), key.make) << SDL_GetScancodeName(key.key);
    }
}

TEST(ScanCodes, EveryMakeCodeLeavesRoomForItsBreakCode) {
    // A set holds each letter's make code once; if two letters shared a code, fewer than 26 would
    // remain.
    std::set<uint8_t> letters;
    for (int key = SDL_SCANCODE_A; key <= SDL_SCANCODE_Z; ++key) {
        const uint8_t make = scanCodeSet1(static_cast<SDL_Scancode>(key));
        EXPECT_GT(make, 0);
        // For example, A makes 0x1E and breaks with 0x9E; a make code of 0x80 or more would look
        // like a break code.
        EXPECT_LT(make, 0x80);  // the break code is make | 0x80
        letters.insert(make);
    }
    EXPECT_EQ(letters.size(), 26u);
}

// The code is the byte a console read gives: a character value, 0 when an extended scan code
// follows, or -1 when the press yields no console key. Shift+Tab and F12 give 0 with a scan code,
// and F12's 0x86 is not its make code 0x58. A letter typed plainly or with Alt gives -1, and Ctrl
// with a letter gives that letter's control code.
TEST(ConsoleKeys, KeysWithoutTextGiveCodesOrExtendedScanCodes) {
    const struct {
        SDL_Scancode key;
        SDL_Keycode symbol;
        int modifiers;
        int code;
        uint8_t scanCode;
    } presses[] = {
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 27, 0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 13, 0},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 13, 0},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 8, 0},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 9, 0},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 0, 0x0F},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0, 0x48},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, 0, 0x51},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0, 0x3B},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, 0, 0x86},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 3, 0},
        {SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL, 1, 0},     // the layout's letter counts
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, -1, 0},     // its text comes as text input
        {SDL_SCANCODE_A, SDLK_a, KMOD_LALT, -1, 0},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, -1, 0},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(SDL_GetScancodeName(press.key));
        // The table holds modifiers as int, so they are narrowed to the 16 bits the call takes.
        const ConsoleKey key = consoleKeyForPress(press.key, press.symbol, static_cast<uint16_t>(press.modifiers));
        EXPECT_EQ(key.code, press.code);
        // The scan code is checked only for extended keys, since only they carry one.
        if (press.code == 0) {
            EXPECT_EQ(key.scanCode, press.scanCode);
        }
    }
}

// An extended key is stored once but read twice: first 0, then its scan code. Between the two
// reads the buffer still reports a key waiting.
TEST(TypeAhead, GivesKeysInOrderWithExtendedKeysInTwoReads) {
    TypeAheadBuffer buffer;
    EXPECT_FALSE(typeAheadWaiting(buffer));
    // Taking from an empty buffer gives -1, not a key.
    EXPECT_EQ(typeAheadTake(buffer), -1);
    ASSERT_TRUE(typeAheadPut(buffer, {'a', 0}));
    ASSERT_TRUE(typeAheadPut(buffer, {0, 0x48}));
    ASSERT_TRUE(typeAheadPut(buffer, {27, 0}));
    EXPECT_EQ(typeAheadTake(buffer), 'a');
    EXPECT_EQ(typeAheadTake(buffer), 0);
    EXPECT_TRUE(typeAheadWaiting(buffer));  // the scan code still waits
    EXPECT_EQ(typeAheadTake(buffer), 0x48);
    EXPECT_EQ(typeAheadTake(buffer), 27);
    EXPECT_FALSE(typeAheadWaiting(buffer));
}

TEST(TypeAhead, HoldsFifteenKeysAndLosesTheOnesTypedIntoAFullBuffer) {
    TypeAheadBuffer buffer;
    // Three rounds of filling and emptying move the read and write positions past the end of the
    // ring, so wrapping is tested as well.
    for (int round = 0; round < 3; ++round) {  // around the ring more than once
        for (int key = 0; key < typeAheadCapacity; ++key) {
            ASSERT_TRUE(typeAheadPut(buffer, {'A' + key, 0}));
        }
        // A put into a full buffer fails. The takes below return only the first keys typed, and
        // afterwards nothing waits, so the '!' is lost rather than queued.
        EXPECT_FALSE(typeAheadPut(buffer, {'!', 0}));
        for (int key = 0; key < typeAheadCapacity; ++key) {
            ASSERT_EQ(typeAheadTake(buffer), 'A' + key);
        }
        EXPECT_FALSE(typeAheadWaiting(buffer));
    }
}

TEST(ScreenLayout, FillsAWindowOfTheFramesShapeAndCentresItElsewhere) {
    // The frame is 328x208 pixels (the picture in its 4-pixel band), each
    // pixel 1.2 times as tall as wide: 1640x1248 at 5 across and 6 down.
    const struct {
        // Worked example for 1920x1080: the height limits, so the frame is 1080 x 1640/1248 =
        // 1419.2, or 1419 wide, at x (1920-1419)/2 = 250. The band is 17 on each side and 21 above
        // and below.
        int width, height;
        PixelRect frame, picture;
    } windows[] = {
        {1640, 1248, {0, 0, 1640, 1248}, {20, 24, 1600, 1200}},
        {820, 624, {0, 0, 820, 624}, {10, 12, 800, 600}},
        // Wider: bars left and right; the band rounded the same on both sides.
        {1920, 1080, {250, 0, 1419, 1080}, {267, 21, 1385, 1038}},
        // Taller: bars above and below.
        {800, 1000, {0, 195, 800, 609}, {10, 207, 780, 585}},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(testing::Message() << window.width << "x" << window.height);
        const ScreenLayout layout = layoutScreen(window.width, window.height);
        EXPECT_EQ(layout.frame, window.frame);
        EXPECT_EQ(layout.picture, window.picture);
    }
}

TEST(ScreenLayout, KeepsThePictureAt4To3AndTheBandEvenForAnySize) {
    // The steps of 37 and 53 give many uneven sizes, both wider and taller than the frame's shape.
    for (int width = 100; width <= 3000; width += 37) {
        for (int height = 100; height <= 2000; height += 53) {
            const ScreenLayout layout = layoutScreen(width, height);
            const PixelRect& frame = layout.frame;
            const PixelRect& picture = layout.picture;
            // The frame must lie inside the window and fill it in at least one direction.
            ASSERT_TRUE(frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= width &&
                        frame.y + frame.height <= height);
            ASSERT_TRUE(frame.width == width || frame.height == height);  // as large as fits
            // Pixels 1.2 times as tall as wide: 320 wide is 240 tall.
            // within the rounding of each edge to whole pixels
            ASSERT_NEAR(picture.width * 3.0, picture.height * 4.0, 8.0) << width << "x" << height;
            const int left = picture.x - frame.x;
            const int right = frame.x + frame.width - picture.x - picture.width;
            const int top = picture.y - frame.y;
            const int bottom = frame.y + frame.height - picture.y - picture.height;
            // Left and right bands may differ by at most one pixel, and so may top and bottom.
            // Neither band may shrink to nothing.
            ASSERT_LE(std::abs(left - right), 1);
            ASSERT_LE(std::abs(top - bottom), 1);
            ASSERT_GT(left, 0);
            ASSERT_GT(top, 0);
        }
    }
}

TEST(ScreenLayout, TheFirstWindowIsAWholeMultipleThatFitsTheDesktop) {
    const struct {
        // Each size is a whole multiple of 328 across and 208 x 1.2 down, rounded. For example, 3
        // x 249.6 = 748.8 gives 749, and 2 x 249.6 = 499.2 gives 499.
        int desktopWidth, desktopHeight, width, height;
    } desktops[] = {
        {1920, 1080, 984, 749},  // three times 328 across, 3 x 208 x 1.2 down
        {1024, 768, 656, 499},
        {320, 200, 328, 250},    // tiny: still the frame once
    };
    for (const auto& desktop : desktops) {
        int width = 0;
        int height = 0;
        initialWindowSize(desktop.desktopWidth, desktop.desktopHeight, width, height);
        EXPECT_EQ(width, desktop.width) << desktop.desktopWidth << "x" << desktop.desktopHeight;
        EXPECT_EQ(height, desktop.height) << desktop.desktopWidth << "x" << desktop.desktopHeight;
    }
}

// Up (0x48) and Down (0x50) move one item and stop at the ends without wrapping. The digit n picks
// item n-1. Digits that change nothing, any other key, and 0 leave the choice as it is. Enter and
// Esc answer with the choice unchanged.
TEST(SetupMenu, KeysMoveTheChoiceTakeItOrCancel) {
    const struct {
        const char* what;
        size_t chosen;
        int code, scanCode;
        MenuAnswer answer;
        size_t after;
    } keys[] = {
        {"Down", 0, 0, 0x50, MenuAnswer::moved, 1},
        {"Down at the last", 2, 0, 0x50, MenuAnswer::unchanged, 2},
        {"Up", 2, 0, 0x48, MenuAnswer::moved, 1},
        {"Up at the first", 0, 0, 0x48, MenuAnswer::unchanged, 0},
        {"a digit", 0, '3', 0, MenuAnswer::moved, 2},
        {"the chosen one's digit", 1, '2', 0, MenuAnswer::unchanged, 1},
        {"a digit past the items", 0, '4', 0, MenuAnswer::unchanged, 0},
        {"zero", 1, '0', 0, MenuAnswer::unchanged, 1},
        {"another extended key", 1, 0, 0x4B, MenuAnswer::unchanged, 1},
        {"a letter", 1, 'n', 0, MenuAnswer::unchanged, 1},
        {"Enter", 1, 13, 0, MenuAnswer::chosen, 1},
        {"Esc", 2, 27, 0, MenuAnswer::cancelled, 2},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.what);
        // Each case starts from a new three-item menu, so no case inherits another's choice.
        SetupMenu menu{"Sound setup", "", "Output device", {"Default output device", "Card", "No sound"}, key.chosen};
        EXPECT_EQ(menuKey(menu, key.code, key.scanCode), key.answer);
        EXPECT_EQ(menu.chosen, key.after);
    }
}

// Collects the characters of one row of the text screen, using textCellIndex to find each cell.
std::string rowText(const TextScreen& screen, int row) {
    std::string text;
    for (int column = 0; column < textColumns; ++column) {
        text += static_cast<char>(screen[textCellIndex(row, column)].character);
    }
    return text;
}

// More items than the box holds: the choice is scrolled into view and is
// the one line highlighted; the terminal's lines are the same text.
TEST(SetupMenu, TheTextScreenShowsTheChoiceHighlightedEvenPastTheBoxsRows) {
    SetupMenu menu;
    menu.heading = "Sound setup";
    // A note of more than 100 characters is too long for one row, so it goes on past row 2 into
    // row 3.
    menu.note = "(no sound output was found: " + std::string(100, 'x') + ")";
    menu.title = "Output device";
    for (int i = 0; i < 20; ++i) {
        menu.items.push_back("Device " + std::to_string(i + 1));
    }
    // The choices cover the first item, the middle items and the last, so the list must scroll to
    // show each of them.
    for (const size_t chosen : {size_t{0}, size_t{8}, size_t{14}, size_t{15}, size_t{19}}) {
        SCOPED_TRACE(chosen);
        menu.chosen = chosen;
        TextScreen screen;
        drawSetupMenu(menu, screen);
        EXPECT_NE(rowText(screen, 0).find("Sound setup"), std::string::npos);
        EXPECT_NE(rowText(screen, 2).find("(no sound output was found: xx"), std::string::npos);
        EXPECT_NE(rowText(screen, 3).find("xx)"), std::string::npos);  // the rest of the note
        EXPECT_NE(rowText(screen, textRows - 1).find(setupMenuHint), std::string::npos);
        int highlighted = -1;
        int itemRows = 0;
        // Every cell is scanned for the chosen attribute, so a second highlighted row is caught
        // even if it holds no item text.
        for (int row = 0; row < textRows; ++row) {
            const std::string text = rowText(screen, row);
            // Only item rows contain "Device " with a capital D. The title's "device" does not
            // match.
            itemRows += text.find("Device ") != std::string::npos ? 1 : 0;
            for (int column = 0; column < textColumns; ++column) {
                if (screen[textCellIndex(row, column)].attribute == setupChosen) {
                    EXPECT_TRUE(highlighted == -1 || highlighted == row) << "two rows highlighted";
                    highlighted = row;
                }
            }
        }
        ASSERT_NE(highlighted, -1);
        EXPECT_NE(rowText(screen, highlighted).find(menuLine(menu, chosen)), std::string::npos)
            << rowText(screen, highlighted);
        EXPECT_EQ(itemRows, setupVisibleItems);
    }
    // The chosen item gets "> " inside its four-character prefix. Items past the ninth show no
    // number, and three spaces keep their names in line.
    menu.chosen = 1;
    EXPECT_EQ(menuLine(menu, 0), "    1  Device 1");
    EXPECT_EQ(menuLine(menu, 1), "  > 2  Device 2");
    EXPECT_EQ(menuLine(menu, 9), "       Device 10");
}

}  // namespace
