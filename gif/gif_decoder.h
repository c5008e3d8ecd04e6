// The GIF reader's inner operations and program-wide state: the buffered
// byte stream, the descriptors, the colour tables, the LZW decoder and the
// pixel sink. loadGif (gif_reader.h) is built from these; tests drive them
// one by one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gif/gif_reader.h"

// ---- Byte stream ---------------------------------------------------------

inline constexpr std::size_t gifBlockSize = 4000;

// What a byte source delivers once the data has run out.
inline constexpr int gifEndOfData = -1;

// Where the current load reads from, and the block last read from it.
struct GifInput {
    int file = -1;                        // the open file, or -1 when reading from memory
    const uint8_t* memory = nullptr;      // the bytes of a load from memory
    std::size_t memorySize = 0;
    std::size_t memoryPos = 0;            // next byte of memory to copy into a block
    std::array<uint8_t, gifBlockSize> inputBuffer{};
    uint16_t inputPos = 0;    // next byte to deliver
    std::size_t filled = 0;   // bytes the last read delivered (4000 until the end of the file)
    bool ended = false;       // a byte was wanted beyond the end of the file
};
extern GifInput gifInput;

// The next block of the input into inputBuffer: the bytes it delivered, fewer
// than gifBlockSize only at the end of the input (or on a read error).
std::size_t readGifBlock();
// The next byte of the input, 0 to 255, or gifEndOfData (from then on, with
// gifInput.ended set) once the input has delivered all it holds.
int nextGifByte();
// The next count bytes at once, exactly as count calls of nextGifByte would
// deliver them; returns how many there were.
int takeGifBytes(uint8_t* to, int count);

// ---- Descriptors and colour tables ---------------------------------------

struct GifImage {
    uint16_t imageLeft = 0;
    uint16_t imageTop = 0;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    uint8_t interlaced = 0;
    uint8_t hasLocalColourTable = 0;
};

// Every colour table is read into this; it is never cleared, so entries that
// a smaller table does not reach keep what an earlier load left.
extern Palette readerPalette;

// Each returns false when the file ended before the record was complete.
bool readGifScreen(GifScreen& screen);
bool readColourTable(int entryCount);
// Skips to the first byte 0x2C (unparsed: a comma inside an extension counts)
// and reads the image descriptor after it. False also when no 0x2C follows.
bool readGifImage(GifImage& image);

// ---- LZW decoder ---------------------------------------------------------

// Delivers the next byte of the GIF stream, 0 to 255, or gifEndOfData.
using GifByteSource = int (*)();

// Results of decodeLzw.
inline constexpr int lzwDone = 0;            // the end code was reached
inline constexpr int lzwBadCodeSize = -2;    // minimum code size outside 2 to 9; nothing written
inline constexpr int lzwNoRowBuffer = -10;   // no memory for the row buffer; nothing written
inline constexpr int lzwBadWidth = -11;      // row length outside 1 to 32767; nothing written
inline constexpr int lzwSinkFull = -12;      // the pixel sink reached its capacity
inline constexpr int lzwDataEnded = -13;     // the data ended (terminator or end of input) before the end code
inline constexpr int lzwBrokenString = -14;  // a string longer than outputStack: a corrupt dictionary chain

struct LzwCodeReader {
    int16_t codeWidth = 0;
    int16_t bitsLeft = 0;
    uint8_t currentByte = 0;
    int16_t blockLeft = 0;
    std::array<uint8_t, 257> blockData{};
    uint16_t blockPos = 0;
};
extern LzwCodeReader lzwCodeReader;

inline constexpr int lzwTableSize = 4096;

// Never cleared: entries that a decode does not define keep what an earlier
// decode left in them.
struct LzwDictionary {
    std::array<uint16_t, lzwTableSize> prefixTable{};
    std::array<uint8_t, lzwTableSize> suffixTable{};
    std::array<uint8_t, lzwTableSize> outputStack{};
};
extern LzwDictionary lzwDictionary;

// Where decoded rows go. written never exceeds capacity.
struct PixelSink {
    uint8_t* destination = nullptr;
    std::size_t written = 0;
    std::size_t capacity = 0;
};
extern PixelSink pixelSink;

// The next code, codeWidth bits, least significant bit first across bytes
// and sub-blocks; gifEndOfData when the data ends before the code is whole.
int nextLzwCode(GifByteSource nextByte);

// Appends a run to the sink; writes only what fits and then returns false.
bool writeRow(const uint8_t* run, std::size_t length);

// Decodes one image's data (minimum code size byte, then sub-blocks) into the
// pixel sink, rows of imageWidth pixels in coded order. Returns lzwDone or
// one of the failures above; whatever was decoded before a failure stays.
int decodeLzw(int imageWidth, GifByteSource nextByte);
