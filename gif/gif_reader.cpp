// The GIF file reader: the file (or the bytes in memory) as one stream of
// bytes read in 4000-byte blocks, the screen descriptor, the colour tables,
// the image descriptor, then the image data through the LZW decoder.
#include "gif/gif_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gif/gif_decoder.h"

GifInput gifInput;
Palette readerPalette{};

std::size_t readGifBlock() {
    GifInput& input = gifInput;
    if (input.file < 0) {
        const std::size_t count = std::min(gifBlockSize, input.memorySize - input.memoryPos);
        if (count > 0) {
            std::memcpy(input.inputBuffer.data(), input.memory + input.memoryPos, count);
        }
        input.memoryPos += count;
        return count;
    }
    // A whole block unless the file ends first; a read error ends it too.
    std::size_t count = 0;
    while (count < gifBlockSize) {
        const ssize_t got = read(input.file, input.inputBuffer.data() + count, gifBlockSize - count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        count += static_cast<std::size_t>(got);
    }
    return count;
}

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
        input.filled = readGifBlock();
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
            input.filled = readGifBlock();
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

// Steps 3 onwards of a load, on the open input.
int readOpenGif(GifScreen& screen, Palette& palette) {
    GifInput& input = gifInput;
    input.filled = readGifBlock();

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
        return gifNotLoaded;  // the input ended inside the image data
    }
    return decoded == lzwSinkFull ? gifTooLarge : gifLoaded;
}

void startLoad(uint8_t* pixels, std::size_t pixelCapacity) {
    pixelSink = PixelSink{pixels, 0, pixels == nullptr ? 0 : pixelCapacity};
    gifInput.file = -1;
    gifInput.memory = nullptr;
    gifInput.memorySize = 0;
    gifInput.memoryPos = 0;
    gifInput.inputPos = 0;
    gifInput.filled = 0;
    gifInput.ended = false;
}

// Opens a regular file for reading; -1 for anything else. The open never
// waits (a FIFO with no writer would block for ever) and the type is checked
// on the open descriptor, so the file cannot change between check and open.
int openRegularFile(const char* fileName) {
    const int file = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return -1;
    }
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        static_cast<void>(close(file));
        return -1;
    }
    return file;
}

}  // namespace

int loadGif(const char* fileName, GifScreen& screen, Palette& palette, uint8_t* pixels,
            std::size_t pixelCapacity) {
    startLoad(pixels, pixelCapacity);
    const int file = openRegularFile(fileName);
    if (file < 0) {
        return gifNotLoaded;
    }
    gifInput.file = file;
    const int result = readOpenGif(screen, palette);
    // Only read from: a failing close loses nothing.
    static_cast<void>(close(file));
    gifInput.file = -1;
    return result;
}

int loadGifFromMemory(std::span<const uint8_t> bytes, GifScreen& screen, Palette& palette, uint8_t* pixels,
                      std::size_t pixelCapacity) {
    startLoad(pixels, pixelCapacity);
    gifInput.memory = bytes.data();
    gifInput.memorySize = bytes.size();
    const int result = readOpenGif(screen, palette);
    gifInput.memory = nullptr;
    gifInput.memorySize = 0;
    return result;
}
