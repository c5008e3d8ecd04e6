// The GIF image data decoder: variable-width LZW codes, packed least
// significant bit first into length-prefixed sub-blocks, into pixel rows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gif/gif_decoder.h"

LzwCodeReader lzwCodeReader;
LzwDictionary lzwDictionary;
PixelSink pixelSink;

namespace {

constexpr std::array<uint32_t, 13> codeMasks = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F,
                                                0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF};

// Reads the next sub-block whole into blockData. False at a terminator
// (length 0: a code would need bits that the data does not hold) or at the
// end of the input.
bool startSubBlock(LzwCodeReader& reader, GifByteSource nextByte) {
    reader.blockPos = 0;
    const int length = nextByte();
    if (length <= 0) {
        reader.blockLeft = 0;
        return false;
    }
    reader.blockLeft = static_cast<int16_t>(length);
    if (nextByte == nextGifByte) {
        // The reader's own stream: the whole sub-block in one copy.
        if (takeGifBytes(reader.blockData.data(), length) < length) {
            reader.blockLeft = 0;
            return false;
        }
        return true;
    }
    for (int i = 0; i < length; ++i) {
        const int value = nextByte();
        if (value < 0) {
            reader.blockLeft = 0;
            return false;
        }
        reader.blockData[static_cast<std::size_t>(i)] = static_cast<uint8_t>(value);
    }
    return true;
}

// nextLzwCode on a given reader, so that the decoder can work on a copy that
// lives in registers.
inline int readCode(LzwCodeReader& reader, GifByteSource nextByte) {
    if (reader.bitsLeft == 0) {
        if (reader.blockLeft <= 0 && !startSubBlock(reader, nextByte)) {
            return gifEndOfData;
        }
        reader.currentByte = reader.blockData[reader.blockPos++];
        --reader.blockLeft;
        reader.bitsLeft = 8;
    }
    uint32_t code = static_cast<uint32_t>(reader.currentByte) >> (8 - reader.bitsLeft);
    while (reader.codeWidth > reader.bitsLeft) {
        if (reader.blockLeft <= 0 && !startSubBlock(reader, nextByte)) {
            return gifEndOfData;
        }
        reader.currentByte = reader.blockData[reader.blockPos++];
        code |= static_cast<uint32_t>(reader.currentByte) << reader.bitsLeft;
        reader.bitsLeft = static_cast<int16_t>(reader.bitsLeft + 8);
        --reader.blockLeft;
    }
    reader.bitsLeft = static_cast<int16_t>(reader.bitsLeft - reader.codeWidth);
    return static_cast<int>(code & codeMasks[static_cast<std::size_t>(reader.codeWidth)]);
}

}  // namespace

int nextLzwCode(GifByteSource nextByte) {
    return readCode(lzwCodeReader, nextByte);
}

bool writeRow(const uint8_t* run, std::size_t length) {
    const std::size_t count = std::min(length, pixelSink.capacity - pixelSink.written);
    if (count > 0) {
        std::memcpy(pixelSink.destination + pixelSink.written, run, count);
        pixelSink.written += count;
    }
    return count == length;
}

int decodeLzw(int imageWidth, GifByteSource nextByte) {
    const int codeSize = nextByte();
    if (codeSize == gifEndOfData) {
        return lzwDataEnded;
    }
    if (codeSize < 2 || codeSize > 9) {
        std::printf("\nSize = %d\n", codeSize);
        static_cast<void>(std::fflush(stdout));
        return lzwBadCodeSize;
    }
    // The row length sizes the row buffer and every row: it is a signed
    // 16-bit count, so 1 to 32767.
    if (imageWidth < 1 || imageWidth > 32767) {
        return lzwBadWidth;
    }

    // The code reader works on a copy, stored back when the decode ends.
    LzwCodeReader reader = lzwCodeReader;
    auto& prefixTable = lzwDictionary.prefixTable;
    auto& suffixTable = lzwDictionary.suffixTable;
    auto& outputStack = lzwDictionary.outputStack;

    const int clearCode = 1 << codeSize;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    int nextFree = firstFree;
    reader.codeWidth = static_cast<int16_t>(codeSize + 1);
    int codeLimit = 1 << reader.codeWidth;
    reader.bitsLeft = 0;
    reader.blockLeft = 0;
    int oldCode = 0;
    int firstChar = 0;

    auto* rowBuffer = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(imageWidth) + 1));
    if (rowBuffer == nullptr) {
        lzwCodeReader = reader;
        return lzwNoRowBuffer;
    }
    uint8_t* fill = rowBuffer;
    int rowLeft = imageWidth;
    const auto width = static_cast<std::size_t>(imageWidth);
    int stackTop = 0;

    int result = lzwDone;
    for (;;) {
        int code = readCode(reader, nextByte);
        if (code == gifEndOfData) {
            result = lzwDataEnded;
            break;
        }
        if (code == endCode) {
            break;
        }
        if (code == clearCode) {
            reader.codeWidth = static_cast<int16_t>(codeSize + 1);
            nextFree = firstFree;
            codeLimit = 1 << reader.codeWidth;
            do {
                code = readCode(reader, nextByte);
            } while (code == clearCode);
            if (code == gifEndOfData) {
                result = lzwDataEnded;
                break;
            }
            if (code == endCode) {
                break;
            }
            // The first code after a clear must be a root code; anything
            // else stands for 0. It defines no entry.
            if (code >= nextFree) {
                code = 0;
            }
            oldCode = code;
            firstChar = code;
            outputStack[0] = static_cast<uint8_t>(code);
            stackTop = 1;
        } else {
            // Unwind the string of the code, last character first. A code at
            // or above nextFree stands for the previous string plus its own
            // first character. Every chain is bounded by outputStack: entries
            // left by an earlier image, or defined from codes above nextFree,
            // can form strings that do not fit or chains that do not end.
            int working = code;
            if (working >= nextFree) {
                outputStack[static_cast<std::size_t>(stackTop++)] = static_cast<uint8_t>(firstChar);
                working = oldCode;
            }
            while (working >= firstFree && stackTop < lzwTableSize) {
                outputStack[static_cast<std::size_t>(stackTop++)] = suffixTable[static_cast<std::size_t>(working)];
                working = prefixTable[static_cast<std::size_t>(working)];
            }
            if (stackTop == lzwTableSize) {
                result = lzwBrokenString;
                break;
            }
            outputStack[static_cast<std::size_t>(stackTop++)] = static_cast<uint8_t>(working);

            if (nextFree < codeLimit) {
                firstChar = working;
                suffixTable[static_cast<std::size_t>(nextFree)] = static_cast<uint8_t>(working);
                prefixTable[static_cast<std::size_t>(nextFree)] = static_cast<uint16_t>(oldCode);
                ++nextFree;
                oldCode = code;
            }
            if (nextFree >= codeLimit && reader.codeWidth < 12) {
                codeLimit *= 2;
                ++reader.codeWidth;
            }
        }

        // Pop the string into the row (last pushed first, so it comes out in
        // order); each full row goes to the sink.
        while (stackTop > 0) {
            const int run = std::min(stackTop, rowLeft);
            const uint8_t* const runEnd = fill + run;
            while (fill != runEnd) {
                *fill++ = outputStack[static_cast<std::size_t>(--stackTop)];
            }
            rowLeft -= run;
            if (rowLeft == 0) {
                if (!writeRow(rowBuffer, width)) {
                    result = lzwSinkFull;
                    break;
                }
                fill = rowBuffer;
                rowLeft = imageWidth;
            }
        }
        if (result == lzwSinkFull) {
            break;
        }
    }

    // The last, partial row (a pixel count that is not a multiple of the
    // width), and whatever a stream that ended early had yielded.
    if (result != lzwSinkFull && rowLeft != imageWidth) {
        if (!writeRow(rowBuffer, static_cast<std::size_t>(imageWidth - rowLeft))) {
            result = lzwSinkFull;
        }
    }
    std::free(rowBuffer);
    lzwCodeReader = reader;
    return result;
}
