// The emulated VGA and keyboard port behave as the chips do.
#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "platform/ports.h"
#include "platform/video.h"

namespace {

// Every test starts from hardwareReset() rather than from whatever an earlier test left in the
// DAC, the attribute controller or the keyboard latch; KeyboardPortHoldsTheLastByteSent and
// PresenterSeesEveryNonZeroBorderAtLeastOnce both expect a reset port or border to read 0 at
// first.
class HardwareTest : public ::testing::Test {
protected:
    void SetUp() override { hardwareReset(); }
};

// Nine data writes from index 254 make three triples: 1,2,3 go to entry 254, 4,5,6 to 255, and
// 7,8,9 to entry 0, because the write index steps after every blue and wraps past 255.
TEST_F(HardwareTest, DacTakesAnIndexThenRedGreenBlueAndAdvances) {
    hardwareWritePort(portDacWriteIndex, 254);
    const uint8_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint8_t value : values) {
        hardwareWritePort(portDacData, value);
    }
    EXPECT_EQ(hardwareDacEntry(254), (DacColour{1, 2, 3}));
    EXPECT_EQ(hardwareDacEntry(255), (DacColour{4, 5, 6}));
    EXPECT_EQ(hardwareDacEntry(0), (DacColour{7, 8, 9}));  // the index wraps
    // A new index restarts the triple; values keep their low six bits.
    hardwareWritePort(portDacWriteIndex, 10);
    // Only red is written before the index changes, so entry 10 keeps just 0xFF masked to six
    // bits, which is 63.
    hardwareWritePort(portDacData, 0xFF);
    hardwareWritePort(portDacWriteIndex, 11);
    // Masked to six bits these become 0x40 → 0, 0x7F → 63 and 0x81 → 1, the triple expected for
    // entry 11.
    hardwareWritePort(portDacData, 0x40);
    hardwareWritePort(portDacData, 0x7F);
    hardwareWritePort(portDacData, 0x81);
    EXPECT_EQ(hardwareDacEntry(10).red, 63);
    EXPECT_EQ(hardwareDacEntry(11), (DacColour{0, 63, 1}));
}

// Reading portInputStatus1 puts the controller back to expecting an address; each later write then
// alternates address, data, address, data on the same port.
TEST_F(HardwareTest, AttributeControllerAlternatesAddressAndDataUntilStatusIsRead) {
    hardwareSetMode(DisplayMode::graphics);
    (void)hardwareReadPort(portInputStatus1);
    // 0x31 and 0x11 differ only in bit 5, so both select the register that hardwareOverscan()
    // reports; 0x31 also keeps bit 5 set, leaving the display on.
    hardwareWritePort(portAttributeController, 0x31);
    hardwareWritePort(portAttributeController, 12);
    EXPECT_EQ(hardwareOverscan(), 12);
    // Without a status read, the next pair is again address, then data.
    hardwareWritePort(portAttributeController, 0x31);
    hardwareWritePort(portAttributeController, 13);
    EXPECT_EQ(hardwareOverscan(), 13);
    // Half a pair, then a status read: the stray data write is not stored.
    hardwareWritePort(portAttributeController, 0x31);
    (void)hardwareReadPort(portInputStatus1);
    hardwareWritePort(portAttributeController, 0x31);
    hardwareWritePort(portAttributeController, 14);
    EXPECT_EQ(hardwareOverscan(), 14);
    // Bit 5 clear in the address turns the display off, and the register
    // index ignores the upper bits.
    (void)hardwareReadPort(portInputStatus1);
    hardwareWritePort(portAttributeController, 0x11);
    hardwareWritePort(portAttributeController, 5);
    EXPECT_EQ(hardwareOverscan(), 5);
    EXPECT_FALSE(hardwareTakeView().displayEnabled);
}

// The overscan of 77 and display memory filled with 9 are set before the mode change, so the test
// shows that setting the graphics mode itself zeroes both.
TEST_F(HardwareTest, Mode13hLoadsTheDefaultColoursAndClearsTheScreen) {
    displayMemory.fill(9);
    (void)hardwareReadPort(portInputStatus1);
    hardwareWritePort(portAttributeController, 0x31);
    hardwareWritePort(portAttributeController, 77);
    hardwareSetMode(DisplayMode::graphics);
    EXPECT_EQ(hardwareMode(), DisplayMode::graphics);
    EXPECT_TRUE(std::all_of(displayMemory.begin(), displayMemory.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(hardwareOverscan(), 0);
    const struct {
        int index;
        DacColour colour;
    } known[] = {
        {0, {0, 0, 0}},     {1, {0, 0, 42}},    {6, {42, 21, 0}},   {7, {42, 42, 42}},
        {8, {21, 21, 21}},  {14, {63, 63, 21}}, {15, {63, 63, 63}}, {16, {0, 0, 0}},
        {23, {24, 24, 24}}, {31, {63, 63, 63}}, {32, {0, 0, 63}},   {33, {16, 0, 63}},
        {36, {63, 0, 63}},  {40, {63, 0, 0}},   {44, {63, 63, 0}},  {48, {0, 63, 0}},
        {52, {0, 63, 63}},  {55, {0, 16, 63}},  {56, {31, 31, 63}}, {80, {45, 45, 63}},
        {104, {0, 0, 28}},  {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},
        {200, {8, 8, 16}},  {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},
        {255, {0, 0, 0}},
    };
    // Spot values written out by hand, so the table check is not only vgaDefaultPalette compared
    // with itself.
    for (const auto& entry : known) {
        EXPECT_EQ(hardwareDacEntry(entry.index), entry.colour) << "entry " << entry.index;
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(hardwareDacEntry(i), vgaDefaultPalette[i]);
    }
}

// Each hardwareTakeView() reports a non-zero border set since the previous take, even if the
// border was set back to 0 before that take; a border still set is reported again.
TEST_F(HardwareTest, PresenterSeesEveryNonZeroBorderAtLeastOnce) {
    hardwareSetMode(DisplayMode::graphics);
    auto setBorder = [](uint8_t colour) {
        (void)hardwareReadPort(portInputStatus1);
        hardwareWritePort(portAttributeController, 0x31);
        hardwareWritePort(portAttributeController, colour);
    };
    EXPECT_EQ(hardwareTakeView().border, 0);
    setBorder(15);
    setBorder(0);  // flash and reset both between two presentations
    EXPECT_EQ(hardwareTakeView().border, 15);
    EXPECT_EQ(hardwareTakeView().border, 0);
    setBorder(15);
    EXPECT_EQ(hardwareTakeView().border, 15);
    EXPECT_EQ(hardwareTakeView().border, 15);  // still set
}

// Reading the port does not consume the byte: two reads in a row both return 0x01.
TEST_F(HardwareTest, KeyboardPortHoldsTheLastByteSent) {
    EXPECT_EQ(hardwareReadPort(portKeyboardData), 0);
    hardwareKeyboardSend(0x01);
    EXPECT_EQ(hardwareReadPort(portKeyboardData), 0x01);
    EXPECT_EQ(hardwareReadPort(portKeyboardData), 0x01);
    hardwareKeyboardSend(0x81);
    EXPECT_EQ(hardwareReadPort(portKeyboardData), 0x81);
}

// The expected values match 255/63 scaling with rounding, for example 32 × 255 / 63 = 129.5,
// expected as 130.
TEST(DacConversion, SixBitValuesSpreadOverEightBits) {
    EXPECT_EQ(dacTo8Bit(0), 0);
    EXPECT_EQ(dacTo8Bit(63), 255);
    EXPECT_EQ(dacTo8Bit(42), 170);
    EXPECT_EQ(dacTo8Bit(21), 85);
    EXPECT_EQ(dacTo8Bit(32), 130);
}

}  // namespace
