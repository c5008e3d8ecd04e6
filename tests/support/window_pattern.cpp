// A program over the live platform's video half for the window tests: mode
// 13h showing a pattern that tells every VGA column and row apart from its
// neighbours, presented until the window is closed. What reaches the
// program's keyboard is printed, one line each: "port XX" when the byte at
// port 0x60 changes, "key N" for each key the console key read gives.
//
// Red tells the columns apart (0 in even columns, full in odd ones), green
// the rows; blue is a fixed middle level in the whole picture and full in
// the border band, so that the band, the picture and the black around them
// are told apart too.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/console.h"

#include "platform/ports.h"
#include "platform/program.h"
#include "platform/video.h"

namespace {

constexpr uint8_t bandColour = 5;

void setColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    writePort(portDacWriteIndex, index);
    writePort(portDacData, red);
    writePort(portDacData, green);
    writePort(portDacData, blue);
}

}  // namespace

int main() {
    platformStart();
    setVideoMode(videoModeGraphics);
    for (uint8_t parity = 0; parity < 4; ++parity) {
        setColour(static_cast<uint8_t>(1 + parity), (parity & 1) != 0 ? 63 : 0, (parity & 2) != 0 ? 63 : 0, 32);
    }
    setColour(bandColour, 0, 0, 63);
    (void)readPort(portInputStatus1);
    writePort(portAttributeController, 0x31);  // the Overscan Color register, display enabled
    writePort(portAttributeController, bandColour);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            displayMemory[static_cast<size_t>(y) * screenWidth + static_cast<size_t>(x)] =
                static_cast<uint8_t>(1 + (x & 1) + 2 * (y & 1));
        }
    }
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
    uint8_t port = readPort(portKeyboardData);
    for (;;) {
        screenUpdated();
        if (readPort(portKeyboardData) != port) {
            port = readPort(portKeyboardData);
            (void)std::printf("port %02x\n", port);
        }
        while (consoleKeyWaiting() != 0) {
            (void)std::printf("key %d\n", consoleReadKey());
        }
    }
}
