/*
 * Emulates the VGA's DAC, attribute controller and video mode, plus the keyboard data port, as one
 * state record guarded by a single mutex, so the main and timer threads each see whole port
 * accesses. Port writes move the DAC index and component and toggle the attribute flip-flop, and
 * reading the input status port resets that flip-flop. hardwareTakeView copies the palette and
 * border for a presenter and clears the border latch. Setting the graphics mode reloads the
 * default palette, which is built at compile time.
 */
#include "platform/hardware.h"

#include <mutex>

#include "platform/ports.h"
#include "platform/video.h"

Screen displayMemory{};

namespace {

// The standard VGA default table: 16 EGA colours, 16 greys, then nine
// 24-colour hue circles (three intensities, each at three saturations), then
// eight black entries.
constexpr DacTable makeDefaultPalette() {
    DacTable table{};
    constexpr uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) {
        table[i] = {ega[i][0], ega[i][1], ega[i][2]};
    }
    constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        table[16 + i] = {greys[i], greys[i], greys[i]};
    }
    // Five levels from the low to the high value of each circle.
    constexpr uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Each circle fills 24 entries from entry 32 onwards, so the nine circles end at entry 247.
    for (int circle = 0; circle < 9; ++circle) {
        const uint8_t* level = levels[circle];
        for (int step = 0; step < 24; ++step) {
            // Blue, rising red to magenta, falling blue to red, rising green
            // to yellow, falling red to green, rising blue to cyan, falling
            // green back towards blue.
            int red = 0;
            int green = 0;
            int blue = 0;
            // Each of red, green and blue picks one of the circle's five levels. For circle 0,
            // step 6 takes the second branch (red 4, green 0, blue 2), so entry 38 is {63, 0, 31}.
            if (step <= 4) {
                red = step, green = 0, blue = 4;
            } else if (step <= 8) {
                red = 4, green = 0, blue = 8 - step;
            } else if (step <= 12) {
                red = 4, green = step - 8, blue = 0;
            } else if (step <= 16) {
                red = 16 - step, green = 4, blue = 0;
            } else if (step <= 20) {
                red = 0, green = 4, blue = step - 16;
            } else {
                red = 0, green = 24 - step, blue = 4;
            }
            table[32 + 24 * circle + step] = {level[red], level[green], level[blue]};
        }
    }
    return table;  // 248..255 stay black
}

struct Vga {
    DisplayMode mode = DisplayMode::startup;
    DacTable dac{};
    // Raised on every DAC data write and on each palette reload, so two views with equal numbers
    // hold the same colours.
    uint32_t dacGeneration = 0;
    uint8_t dacIndex = 0;
    int dacComponent = 0;  // 0 red, 1 green, 2 blue
    // True when the next write to the attribute port selects a register; false when it stores a
    // register's value.
    bool attributeAddressState = true;
    uint8_t attributeIndex = 0;
    bool displayEnabled = true;
    std::array<uint8_t, 32> attributeRegisters{};
    // Set by a non-zero write to the overscan register and cleared by hardwareTakeView, so a short
    // border flash lasts until the next view.
    bool borderLatched = false;
    uint8_t latchedBorder = 0;
    uint8_t keyboardData = 0;
};

constexpr uint8_t overscanRegister = 0x11;

std::mutex vgaLock;
Vga vga;

}  // namespace

constexpr DacTable vgaDefaultPalette = makeDefaultPalette();

void hardwareReset() {
    const std::lock_guard<std::mutex> guard(vgaLock);
    vga = Vga{};
    displayMemory.fill(0);
}

void hardwareSetMode(DisplayMode mode) {
    const std::lock_guard<std::mutex> guard(vgaLock);
    vga.mode = mode;
    // Every mode change clears display memory. Only graphics also reloads the DAC and resets the
    // index, component, border, latch and display enable.
    displayMemory.fill(0);
    if (mode == DisplayMode::graphics) {
        vga.dac = vgaDefaultPalette;
        ++vga.dacGeneration;
        vga.dacIndex = 0;
        vga.dacComponent = 0;
        vga.attributeRegisters[overscanRegister] = 0;
        vga.displayEnabled = true;
        vga.borderLatched = false;
    }
}

DisplayMode hardwareMode() {
    const std::lock_guard<std::mutex> guard(vgaLock);
    return vga.mode;
}

uint8_t hardwareReadPort(uint16_t port) {
    const std::lock_guard<std::mutex> guard(vgaLock);
    switch (port) {
    case portInputStatus1:
        // The status bits read back as zero; the read only returns the flip-flop to the address
        // state.
        vga.attributeAddressState = true;
        return 0;
    case portKeyboardData:
        return vga.keyboardData;
    default:
        return 0xFF;  // nothing answers
    }
}

void hardwareWritePort(uint16_t port, uint8_t value) {
    const std::lock_guard<std::mutex> guard(vgaLock);
    switch (port) {
    case portDacWriteIndex:
        vga.dacIndex = value;
        vga.dacComponent = 0;
        break;
    case portDacData: {
        DacColour& entry = vga.dac[vga.dacIndex];
        // Only the low 6 bits are kept: a write of 0x7F stores 63.
        const auto level = static_cast<uint8_t>(value & 0x3F);
        if (vga.dacComponent == 0) {
            entry.red = level;
        } else if (vga.dacComponent == 1) {
            entry.green = level;
        } else {
            entry.blue = level;
        }
        ++vga.dacGeneration;
        // After blue the index moves on, so 768 writes from index 0 fill the whole table.
        if (++vga.dacComponent == 3) {
            vga.dacComponent = 0;
            ++vga.dacIndex;  // wraps from 255 to 0 as the chip does
        }
        break;
    }
    case portAttributeController:
        if (vga.attributeAddressState) {
            // Bits 0 to 4 choose one of 32 registers, matching attributeRegisters. A select
            // without bit 5 (for example 0x11) turns the display off, and the picture shows only
            // the border colour.
            vga.attributeIndex = static_cast<uint8_t>(value & 0x1F);
            vga.displayEnabled = (value & 0x20) != 0;
        } else {
            vga.attributeRegisters[vga.attributeIndex] = value;
            // A zero write does not clear the latch, so a flash to colour 4 followed by a return
            // to 0 before the next view is still shown once.
            if (vga.attributeIndex == overscanRegister && value != 0) {
                vga.borderLatched = true;
                vga.latchedBorder = value;
            }
        }
        vga.attributeAddressState = !vga.attributeAddressState;
        break;
    default:
        break;  // no device listens
    }
}

void hardwareKeyboardSend(uint8_t scanCode) {
    const std::lock_guard<std::mutex> guard(vgaLock);
    vga.keyboardData = scanCode;
}

VgaView hardwareTakeView() {
    const std::lock_guard<std::mutex> guard(vgaLock);
    VgaView view;
    view.dac = vga.dac;
    view.dacGeneration = vga.dacGeneration;
    view.displayEnabled = vga.displayEnabled;
    // After writes of 4 and then 0 between two views, this view shows border 4 and the next one
    // shows 0.
    view.border = vga.borderLatched ? vga.latchedBorder : vga.attributeRegisters[overscanRegister];
    vga.borderLatched = false;
    return view;
}

uint8_t hardwareOverscan() {
    const std::lock_guard<std::mutex> guard(vgaLock);
    return vga.attributeRegisters[overscanRegister];
}

DacColour hardwareDacEntry(int index) {
    const std::lock_guard<std::mutex> guard(vgaLock);
    // The cast wraps the index, so 256 reads entry 0 and -1 reads entry 255.
    return vga.dac[static_cast<uint8_t>(index)];
}
