// The GIF file reader: the file as one stream of bytes read in 4000-byte
// blocks, the screen descriptor, the colour tables, the image descriptor,
// then the image data through the LZW decoder.
#include "gif/gif_reader.h"

#include <algorithm>
#include <cstring>

#include "gif/gif_decoder.h"

GifInput gifInput;
Palette readerPalette{};

int nextGifByte() {
    GifInput& input = gifInput;
    if (input.inputPos >= input.filled) {
        // The last read delivered less than a block and all of it is taken:
        // the file has ended. Bytes an earlier read left in the buffer are
        // never delivered.
        input.ended = true;
        return gifEndOfData;
    }
    const uint8_t value = input.inputBuffer[input.inputPos++];
    // Refill as soon as the block is used up, not when the next byte is wanted.
    if (input.inputPos == gifBlockSize) {
        input.filled = std::fread(input.inputBuffer.data(), 1, gifBlockSize, input.file);
        input.inputPos = 0;
    }
    return value;
}

int takeGifBytes(uint8_t* to, int count) {
    GifInput& input = gifInput;
    int taken = 0;
    while (taken < count) {
        if (input.inputPos >= input.filled) {
            input.ended = true;
            break;
        }
        const std::size_t run =
            std::min(static_cast<std::size_t>(count - taken), input.filled - input.inputPos);
        std::memcpy(to + taken, input.inputBuffer.data() + input.inputPos, run);
        taken += static_cast<int>(run);
        input.inputPos = static_cast<uint16_t>(input.inputPos + run);
        if (input.inputPos == gifBlockSize) {
            input.filled = std::fread(input.inputBuffer.data(), 1, gifBlockSize, input.file);
            input.inputPos = 0;
        }
    }
    return taken;
}

namespace {

uint16_t nextGifWord() {
    const int low = nextGifByte();
    const int high = nextGifByte();
    return static_cast<uint16_t>((low & 0xFF) | (high & 0xFF) << 8);
}

}  // namespace

bool readGifScreen(GifScreen& screen) {
    // Signature and version: any six bytes are read alike.
    for (int i = 0; i < 6; ++i) {
        nextGifByte();
    }
    screen.screenWidth = nextGifWord();
    screen.screenHeight = nextGifWord();
    const int flags = nextGifByte() & 0xFF;
    screen.hasGlobalColourTable = (flags & 0x80) != 0 ? 1 : 0;
    // Bits per primary colour of the original, 1 to 8; nothing reads it.
    screen.colourResolution = static_cast<uint8_t>(((flags & 0x70) >> 4) + 1);
    screen.colourBits = static_cast<uint8_t>((flags & 7) + 1);
    screen.colourCount = static_cast<uint16_t>(1 << screen.colourBits);
    screen.backgroundIndex = static_cast<uint8_t>(nextGifByte());
    nextGifByte();  // pixel aspect ratio
    screen.tableEntries = static_cast<uint16_t>(1 << screen.colourBits);
    return !gifInput.ended;
}

bool readColourTable(int entryCount) {
    const int count = std::min(entryCount, 256);
    for (int i = 0; i < count; ++i) {
        const int red = nextGifByte();
        const int green = nextGifByte();
        const int blue = nextGifByte();
        if (gifInput.ended) {
            return false;
        }
        // Blue, green, red, each in the DAC's 6-bit range.
        const std::size_t entry = 3 * static_cast<std::size_t>(i);
        readerPalette[entry] = static_cast<uint8_t>(blue >> 2);
        readerPalette[entry + 1] = static_cast<uint8_t>(green >> 2);
        readerPalette[entry + 2] = static_cast<uint8_t>(red >> 2);
    }
    return true;
}

bool readGifImage(GifImage& image) {
    int value = 0;
    do {
        value = nextGifByte();
    } while (value != 0x2C && value != gifEndOfData);
    if (value == gifEndOfData) {
        return false;
    }
    image.imageLeft = nextGifWord();
    image.imageTop = nextGifWord();
    image.imageWidth = nextGifWord();
    image.imageHeight = nextGifWord();
    const int flags = nextGifByte() & 0xFF;
    image.interlaced = (flags & 0x40) != 0 ? 1 : 0;
    image.hasLocalColourTable = (flags & 0x80) != 0 ? 1 : 0;
    return !gifInput.ended;
}

namespace {

// Steps 3 onwards of a load, on the open file.
int readOpenGif(GifScreen& screen, Palette& palette) {
    GifInput& input = gifInput;
    input.filled = std::fread(input.inputBuffer.data(), 1, gifBlockSize, input.file);

    GifScreen fileScreen;
    if (!readGifScreen(fileScreen)) {
        return gifNotLoaded;
    }
    screen = fileScreen;
    if (fileScreen.hasGlobalColourTable == 1 && !readColourTable(fileScreen.colourCount)) {
        return gifNotLoaded;
    }
    // The caller gets the global table over whatever earlier loads left;
    // a local table read below does not reach it.
    palette = readerPalette;

    GifImage image;
    if (!readGifImage(image)) {
        return gifNotLoaded;
    }
    if (image.imageWidth == 0 || image.imageWidth > 32767) {
        return gifNotLoaded;
    }
    // A local table is read with the global table's size and kept only in
    // readerPalette.
    if (image.hasLocalColourTable == 1 && !readColourTable(fileScreen.colourCount)) {
        return gifNotLoaded;
    }
    const int decoded = decodeLzw(image.imageWidth, nextGifByte);
    if (input.ended) {
        return gifNotLoaded;  // the file ended inside the image data
    }
    return decoded == lzwSinkFull ? gifTooLarge : gifLoaded;
}

}  // namespace

int loadGif(const char* fileName, GifScreen& screen, Palette& palette, uint8_t* pixels,
            std::size_t pixelCapacity) {
    pixelSink = PixelSink{pixels, 0, pixels == nullptr ? 0 : pixelCapacity};
    gifInput.inputPos = 0;
    gifInput.filled = 0;
    gifInput.ended = false;
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return gifNotLoaded;
    }
    gifInput.file = file;
    const int result = readOpenGif(screen, palette);
    // Only read from: a failing close loses nothing.
    static_cast<void>(std::fclose(file));
    gifInput.file = nullptr;
    return result;
}
