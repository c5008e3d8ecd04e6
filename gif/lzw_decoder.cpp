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

// The codes of one decode and where the dictionary stands.
struct LzwCodes {
    int codeSize = 0;  // the minimum code size, 2 to 9
    int clearCode = 0;
    int endCode = 0;
    int firstFree = 0;  // the first entry a decode defines
    int nextFree = 0;   // the entry the next code defines
    int codeLimit = 0;  // 1 << codeWidth: the code width grows when nextFree gets here
    int oldCode = 0;    // the code before, whose string the next entry extends
    int firstChar = 0;  // the first character of the string defined last
    int stackTop = 0;   // characters waiting in outputStack, the last pushed first out
};

// Rows are assembled in a buffer of their own; each full row goes to the sink.
struct RowAssembly {
    uint8_t* buffer = nullptr;
    uint8_t* fill = nullptr;  // where the next pixel goes
    int left = 0;             // pixels the row still needs
    int width = 0;
};

// The dictionary back to its root codes and the code width to its start.
inline void resetCodes(LzwCodes& codes, LzwCodeReader& reader) {
    reader.codeWidth = static_cast<int16_t>(codes.codeSize + 1);
    codes.nextFree = codes.firstFree;
    codes.codeLimit = 1 << reader.codeWidth;
}

// After a clear code: the next code that is not one, or the end code, or
// gifEndOfData. It must be a root code (anything else stands for 0); it
// defines no entry and is the first string of the fresh dictionary.
inline int restartAfterClear(LzwCodes& codes, LzwCodeReader& reader, GifByteSource nextByte) {
    resetCodes(codes, reader);
    int code = 0;
    do {
        code = readCode(reader, nextByte);
    } while (code == codes.clearCode);
    if (code == gifEndOfData || code == codes.endCode) {
        return code;
    }
    if (code >= codes.nextFree) {
        code = 0;
    }
    codes.oldCode = code;
    codes.firstChar = code;
    lzwDictionary.outputStack[0] = static_cast<uint8_t>(code);
    codes.stackTop = 1;
    return code;
}

// Unwinds the string of code onto outputStack, last character first, and
// defines the next entry (the previous string plus this one's first
// character), widening the codes when the table reaches codeLimit. A code at
// or above nextFree stands for the previous string plus its own first
// character. Every chain is bounded by outputStack: entries left by an
// earlier image, or defined from codes above nextFree, can form strings that
// do not fit or chains that do not end. False for such a string.
inline bool pushString(int code, LzwCodes& codes, LzwCodeReader& reader) {
    auto& [prefixTable, suffixTable, outputStack] = lzwDictionary;
    int stackTop = codes.stackTop;
    int working = code;
    if (working >= codes.nextFree) {
        outputStack[static_cast<std::size_t>(stackTop++)] = static_cast<uint8_t>(codes.firstChar);
        working = codes.oldCode;
    }
    while (working >= codes.firstFree && stackTop < lzwTableSize) {
        outputStack[static_cast<std::size_t>(stackTop++)] = suffixTable[static_cast<std::size_t>(working)];
        working = prefixTable[static_cast<std::size_t>(working)];
    }
    if (stackTop == lzwTableSize) {
        codes.stackTop = stackTop;
        return false;
    }
    outputStack[static_cast<std::size_t>(stackTop++)] = static_cast<uint8_t>(working);
    codes.stackTop = stackTop;

    if (codes.nextFree < codes.codeLimit) {
        codes.firstChar = working;
        suffixTable[static_cast<std::size_t>(codes.nextFree)] = static_cast<uint8_t>(working);
        prefixTable[static_cast<std::size_t>(codes.nextFree)] = static_cast<uint16_t>(codes.oldCode);
        ++codes.nextFree;
        codes.oldCode = code;
    }
    if (codes.nextFree >= codes.codeLimit && reader.codeWidth < 12) {
        codes.codeLimit *= 2;
        ++reader.codeWidth;
    }
    return true;
}

// Pops the stacked string into the row (last pushed first, so it comes out
// in order); each full row goes to the sink. False when the sink is full.
inline bool popIntoRows(LzwCodes& codes, RowAssembly& row) {
    while (codes.stackTop > 0) {
        const int run = std::min(codes.stackTop, row.left);
        const uint8_t* const runEnd = row.fill + run;
        while (row.fill != runEnd) {
            *row.fill++ = lzwDictionary.outputStack[static_cast<std::size_t>(--codes.stackTop)];
        }
        row.left -= run;
        if (row.left == 0) {
            if (!writeRow(row.buffer, static_cast<std::size_t>(row.width))) {
                return false;
            }
            row.fill = row.buffer;
            row.left = row.width;
        }
    }
    return true;
}

// Reads codes until the end code, the end of the data or a failure, and
// turns them into rows.
int decodeCodes(LzwCodes& codes, LzwCodeReader& reader, GifByteSource nextByte, RowAssembly& row) {
    for (;;) {
        const int code = readCode(reader, nextByte);
        if (code == gifEndOfData) {
            return lzwDataEnded;
        }
        if (code == codes.endCode) {
            return lzwDone;
        }
        if (code == codes.clearCode) {
            const int first = restartAfterClear(codes, reader, nextByte);
            if (first == gifEndOfData) {
                return lzwDataEnded;
            }
            if (first == codes.endCode) {
                return lzwDone;
            }
        } else if (!pushString(code, codes, reader)) {
            return lzwBrokenString;
        }
        if (!popIntoRows(codes, row)) {
            return lzwSinkFull;
        }
    }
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
    LzwCodes codes;
    codes.codeSize = codeSize;
    codes.clearCode = 1 << codeSize;
    codes.endCode = codes.clearCode + 1;
    codes.firstFree = codes.clearCode + 2;
    resetCodes(codes, reader);
    reader.bitsLeft = 0;
    reader.blockLeft = 0;

    auto* rowBuffer = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(imageWidth) + 1));
    if (rowBuffer == nullptr) {
        lzwCodeReader = reader;
        return lzwNoRowBuffer;
    }
    RowAssembly row{rowBuffer, rowBuffer, imageWidth, imageWidth};
    int result = decodeCodes(codes, reader, nextByte, row);
    // The last, partial row (a pixel count that is not a multiple of the
    // width), and whatever a stream that ended early had yielded.
    if (result != lzwSinkFull && row.left != row.width &&
        !writeRow(row.buffer, static_cast<std::size_t>(row.width - row.left))) {
        result = lzwSinkFull;
    }
    std::free(rowBuffer);
    lzwCodeReader = reader;
    return result;
}
