#include "display/screen.h"

#include <cstring>

#include "platform/ports.h"
#include "platform/video.h"

static_assert(sizeof(FrameBuffer) == sizeof(Screen));

void presentFrame(const FrameBuffer& frame) {
    std::memcpy(displayMemory.data(), frame.data(), frame.size());
    screenUpdated();
}

void uploadPalette(const Palette& palette) {
    for (int entry = 0; entry < 256; ++entry) {
        // The index goes out before every entry: the DAC's own advance is not
        // relied on.
        writePort(portDacWriteIndex, static_cast<uint8_t>(entry));
        writePort(portDacData, palette[3 * entry + 2]);
        writePort(portDacData, palette[3 * entry + 1]);
        writePort(portDacData, palette[3 * entry + 0]);
    }
}

bool escapeHeld() {
    constexpr uint8_t escapeMakeCode = 1;
    return readPort(portKeyboardData) == escapeMakeCode;
}

void setBorderColour(uint8_t paletteIndex) {
    // Register 11h (Overscan Color) with bit 5 set, so the display stays on.
    constexpr uint8_t overscanWithDisplayOn = 0x31;
    (void)readPort(portInputStatus1);  // flip-flop to its address state
    writePort(portAttributeController, overscanWithDisplayOn);
    writePort(portAttributeController, paletteIndex);
}
