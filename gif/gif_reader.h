// GIF reader: one GIF file into a logical screen record, a palette ready for
// the VGA DAC and the picture's pixel indices, row after row.
//
// Usable on its own: it depends on nothing but the C++ standard library and,
// for the file entry point, POSIX open and fstat. gif_decoder.h declares the
// operations and state it is built from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// 256 entries of three bytes: blue, green, red, each the file's 8-bit value
// shifted right by 2 (0 to 63). The same type as the display's Palette.
using Palette = std::array<uint8_t, 768>;

// The logical screen descriptor, fields in file order.
struct GifScreen {
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t hasGlobalColourTable = 0;
    uint8_t colourResolution = 0;
    uint8_t colourBits = 0;
    uint16_t colourCount = 0;
    uint16_t tableEntries = 0;
    uint8_t backgroundIndex = 0;
};

// Results of loadGif.
inline constexpr int gifNotLoaded = 0;  // cannot be opened or not a regular file, ended early, or an image
                                        // width outside 1 to 32767
inline constexpr int gifLoaded = 1;
inline constexpr int gifTooLarge = 2;   // the picture did not fit: pixels hold its first pixelCapacity bytes

// Reads fileName into screen, palette and pixels. Never writes more than
// pixelCapacity bytes to pixels. Only a regular file is read: anything else
// (a FIFO, a device, a folder) is not loaded, and the open never waits.
int loadGif(const char* fileName, GifScreen& screen, Palette& palette, uint8_t* pixels,
            std::size_t pixelCapacity);
// The same for a GIF file held in memory: bytes is read exactly as the file
// would be.
int loadGifFromMemory(std::span<const uint8_t> bytes, GifScreen& screen, Palette& palette, uint8_t* pixels,
                      std::size_t pixelCapacity);
