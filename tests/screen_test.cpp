// Frame copy, palette upload, Esc test and border colour, down to the ports.
#include <gtest/gtest.h>

#include <vector>

#include "display/screen.h"
#include "platform/hardware.h"
#include "platform/ports.h"
#include "platform/test/test_platform.h"
#include "platform/video.h"

namespace {

class ScreenTest : public ::testing::Test {
protected:
    // The platform's event log and hardware state are shared globals, so each test starts from an
    // empty script, a reset platform and graphics mode.
    void SetUp() override {
        testScript = TestScript{};
        testPlatformReset();
        hardwareSetMode(DisplayMode::graphics);
    }
};

TEST_F(ScreenTest, PresentFrameCopiesEveryByteAndLeavesTheBorder) {
    setBorderColour(7);
    testEvents.clear();
    // Fills at both ends of the byte range and in between; each must reach every byte of display
    // memory.
    for (int k : {0, 1, 200, 255}) {
        auto frame = std::make_unique<FrameBuffer>();
        frame->fill(static_cast<uint8_t>(k));
        presentFrame(*frame);
        EXPECT_TRUE(std::all_of(displayMemory.begin(), displayMemory.end(),
                                [k](uint8_t pixel) { return pixel == k; }));
    }
    auto frame = std::make_unique<FrameBuffer>();
    // Each byte gets a different value, shifted every 320 bytes, so misplaced offsets would show:
    // i = 321 gives 2248, stored as 200.
    for (size_t i = 0; i < frame->size(); ++i) {
        (*frame)[i] = static_cast<uint8_t>(i * 7 + i / 320);
    }
    presentFrame(*frame);
    EXPECT_TRUE(std::equal(frame->begin(), frame->end(), displayMemory.begin()));
    EXPECT_EQ(hardwareOverscan(), 7);
    // Five frames: the four fills plus the patterned one.
    ASSERT_EQ(testEvents.size(), 5u);  // one notice per frame and no port traffic
    for (const TestEvent& event : testEvents) {
        EXPECT_EQ(event.kind, EventKind::screenUpdate);
    }
}

TEST_F(ScreenTest, UploadPaletteSendsRedGreenBlueOfEveryEntryAfterItsIndex) {
    Palette palette{};
    // Every value lies in 0 to 63.
    for (int i = 0; i < 768; ++i) {
        palette[i] = static_cast<uint8_t>((i * 37 + 11) % 64);
    }
    palette[15] = 10;  // entry 5: blue 10, green 20, red 30
    palette[16] = 20;
    palette[17] = 30;
    uploadPalette(palette);

    // For each entry, the index is written, then the bytes at 3i+2, 3i+1 and 3i; entry 5 therefore
    // sends 30, 20, 10.
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 256; ++i) {
        expected.emplace_back(portDacWriteIndex, i);
        expected.emplace_back(portDacData, palette[3 * i + 2]);
        expected.emplace_back(portDacData, palette[3 * i + 1]);
        expected.emplace_back(portDacData, palette[3 * i]);
    }
    std::vector<std::pair<int, int>> writes;
    for (const TestEvent& event : testEvents) {
        // The upload must produce nothing but port writes, 1024 in all.
        ASSERT_EQ(event.kind, EventKind::portWrite);
        writes.emplace_back(static_cast<int>(event.a), static_cast<int>(event.b));
    }
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(hardwareDacEntry(5), (DacColour{30, 20, 10}));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(hardwareDacEntry(i), (DacColour{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i]}));
    }
}

TEST_F(ScreenTest, EscapeHeldReadsOnlyTheLastScanCode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sent;
        bool held;
    };
    // Only the most recent scan code counts: 0x01 is Esc pressed and 0x81 its release, so anything
    // other than 0x01 sent last, even another key's release or a 0xE0 prefix, reads as not held.
    const std::vector<Case> cases = {
        {"nothing sent", {}, false},
        {"Esc pressed", {0x01}, true},
        {"Esc auto-repeating", {0x01, 0x01, 0x01}, true},
        {"Esc released", {0x01, 0x81}, false},
        {"another key pressed after Esc", {0x01, 0x1E}, false},
        {"another key released while Esc is held", {0x1E, 0x01, 0x9E}, false},
        {"Esc pressed after another key", {0x1E, 0x9E, 0x01}, true},
        {"extended prefix", {0x01, 0xE0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case, because SetUp runs only once for the whole table.
        testPlatformReset();
        for (uint8_t byte : c.sent) {
            hardwareKeyboardSend(byte);
        }
        EXPECT_EQ(escapeHeld(), c.held);
        EXPECT_EQ(escapeHeld(), c.held);  // reading consumes nothing
        // The sent bytes leave no events, so the two events are the port reads from the two calls.
        ASSERT_EQ(testEvents.size(), 2u);
        EXPECT_EQ(testEvents[0].kind, EventKind::portRead);
        EXPECT_EQ(testEvents[0].a, portKeyboardData);
    }
}

TEST_F(ScreenTest, SetBorderColourResetsTheFlipFlopThenWritesRegister11h) {
    // 200 shows that values above 15 are passed through unchanged.
    for (int colour : {15, 0, 200}) {
        SCOPED_TRACE(colour);
        testEvents.clear();
        setBorderColour(static_cast<uint8_t>(colour));
        ASSERT_EQ(testEvents.size(), 3u);
        // The read of input status 1 comes first and resets the attribute controller's flip-flop,
        // so the next write is taken as an index.
        EXPECT_EQ(testEvents[0].kind, EventKind::portRead);
        EXPECT_EQ(testEvents[0].a, portInputStatus1);
        EXPECT_EQ(testEvents[1].kind, EventKind::portWrite);
        EXPECT_EQ(testEvents[1].a, portAttributeController);
        EXPECT_EQ(testEvents[1].b, 0x31);
        EXPECT_EQ(testEvents[2].kind, EventKind::portWrite);
        EXPECT_EQ(testEvents[2].a, portAttributeController);
        EXPECT_EQ(testEvents[2].b, colour);
        EXPECT_EQ(hardwareOverscan(), colour);
        EXPECT_TRUE(hardwareTakeView().displayEnabled);
    }
}

TEST_F(ScreenTest, SetBorderColourWorksWhateverStateTheFlipFlopWasLeftIn) {
    // A lone index write leaves the flip-flop expecting data; without the reset read, 0x31 would
    // be taken as data and the colour as the next index.
    writePort(portAttributeController, 0x31);  // flip-flop now waits for data
    setBorderColour(9);
    EXPECT_EQ(hardwareOverscan(), 9);
    EXPECT_TRUE(hardwareTakeView().displayEnabled);
}

}  // namespace
