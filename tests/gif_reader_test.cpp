// loadGif on small GIF files made by hand, read from the file and from
// memory alike.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "gif/gif_decoder.h"
#include "gif/gif_reader.h"
#include "tests/support/gif_fixture.h"

namespace {

constexpr uint8_t guard = 0xEE;

struct Loaded {
    int result = -1;
    GifScreen screen;
    Palette palette{};
    Bytes pixels;           // what was written
    bool guardIntact = true;  // nothing written past the pixels or the capacity
};

Loaded load(const std::string& path, std::size_t capacity = 1 << 16) {
    Loaded out;
    out.screen.screenWidth = 0xBEEF;
    out.palette.fill(guard);
    Bytes buffer(capacity + 64, guard);
    out.result = loadGif(path.c_str(), out.screen, out.palette, buffer.data(), capacity);
    out.pixels.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(pixelSink.written));
    out.guardIntact = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(pixelSink.written),
                                  buffer.end(), [](uint8_t b) { return b == guard; });
    return out;
}

Loaded loadFromMemory(const Bytes& file, std::size_t capacity) {
    Loaded out;
    out.screen.screenWidth = 0xBEEF;
    out.palette.fill(guard);
    Bytes buffer(capacity + 64, guard);
    out.result = loadGifFromMemory(file, out.screen, out.palette, buffer.data(), capacity);
    out.pixels.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(pixelSink.written));
    out.guardIntact = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(pixelSink.written),
                                  buffer.end(), [](uint8_t b) { return b == guard; });
    return out;
}

// Loads the bytes as a file, and from memory from the same reader state:
// both must give the same result, screen, palette, pixels and reader state.
Loaded loadBytes(const Bytes& file, std::size_t capacity = 1 << 16) {
    const Palette before = readerPalette;
    const Loaded fromMemory = loadFromMemory(file, capacity);
    const Palette afterMemory = readerPalette;
    readerPalette = before;
    Loaded out = load(writeFixture("fixture.gif", file), capacity);
    EXPECT_EQ(fromMemory.result, out.result) << "from memory";
    EXPECT_EQ(fromMemory.screen.screenWidth, out.screen.screenWidth) << "from memory";
    EXPECT_EQ(fromMemory.screen.screenHeight, out.screen.screenHeight) << "from memory";
    EXPECT_EQ(fromMemory.palette, out.palette) << "from memory";
    EXPECT_EQ(fromMemory.pixels, out.pixels) << "from memory";
    EXPECT_EQ(fromMemory.guardIntact, out.guardIntact) << "from memory";
    EXPECT_EQ(afterMemory, readerPalette) << "from memory";
    return out;
}

// The palette entry made of file components red, green, blue.
std::array<uint8_t, 3> dacEntry(int red, int green, int blue) {
    return {static_cast<uint8_t>(blue >> 2), static_cast<uint8_t>(green >> 2), static_cast<uint8_t>(red >> 2)};
}

std::array<uint8_t, 3> entryOf(const Palette& palette, int i) {
    const std::size_t at = 3 * static_cast<std::size_t>(i);
    return {palette[at], palette[at + 1], palette[at + 2]};
}

// Loads a file with a full table made with seed, so that readerPalette holds
// that table afterwards.
void primeReaderPalette(int seed) {
    const Loaded primed = loadBytes(simpleGif(1, 1, 8, {0}, seed));
    ASSERT_EQ(primed.result, gifLoaded);
}

// The four pixels 1, 2, 1, 2 of a 2x2 image, S = 2.
Bytes tinyImageData() {
    return packLzw(2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}});
}
const Bytes tinyPixels{1, 2, 1, 2};

TEST(GifReader, ScreenFlagsDecideTheGlobalTable) {
    const struct {
        int flags;
        int tableEntriesInFile;
        uint8_t hasGlobal, colourResolution, colourBits;
        uint16_t colourCount;
    } cases[] = {
        {0xF7, 256, 1, 8, 8, 256},
        {0x80, 2, 1, 1, 1, 2},
        {0x07, 0, 0, 1, 8, 256},
        {0x91, 4, 1, 2, 2, 4},
        {0x00, 0, 0, 1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        primeReaderPalette(0x5A);
        const Palette before = readerPalette;
        Bytes file = gifHeader(0x0102, 0x0304, c.flags);
        file[11] = 9;  // background index
        append(file, colourTable(c.tableEntriesInFile, 0x33));
        append(file, imageDescriptor(2, 2));
        append(file, tinyImageData());
        file.push_back(0x3B);
        const Loaded out = loadBytes(file);
        EXPECT_EQ(out.result, gifLoaded);
        EXPECT_EQ(out.pixels, tinyPixels);
        EXPECT_EQ(out.screen.screenWidth, 0x0102);
        EXPECT_EQ(out.screen.screenHeight, 0x0304);
        EXPECT_EQ(out.screen.hasGlobalColourTable, c.hasGlobal);
        EXPECT_EQ(out.screen.colourResolution, c.colourResolution);
        EXPECT_EQ(out.screen.colourBits, c.colourBits);
        EXPECT_EQ(out.screen.colourCount, c.colourCount);
        EXPECT_EQ(out.screen.tableEntries, c.colourCount);
        EXPECT_EQ(out.screen.backgroundIndex, 9);
        // The table's entries, over what readerPalette held before.
        for (int i = 0; i < 256; ++i) {
            if (i < c.tableEntriesInFile) {
                EXPECT_EQ(entryOf(out.palette, i), dacEntry(i, 255 - i, i ^ 0x33)) << i;
            } else {
                EXPECT_EQ(entryOf(out.palette, i), entryOf(before, i)) << i;
            }
        }
    }
}

TEST(GifReader, ColourComponentsBecomeSixBitsBlueFirst) {
    Bytes file = gifHeader(2, 2, 0x81);
    append(file, {0x12, 0x34, 0x56, 0xFF, 0x03, 0xFF, 0x00, 0x00, 0x00, 0xFC, 0x04, 0x80});
    append(file, imageDescriptor(2, 2));
    append(file, tinyImageData());
    const Loaded out = loadBytes(file);
    EXPECT_EQ(entryOf(out.palette, 0), (std::array<uint8_t, 3>{0x15, 0x0D, 0x04}));
    EXPECT_EQ(entryOf(out.palette, 1), (std::array<uint8_t, 3>{63, 0, 63}));
    EXPECT_EQ(entryOf(out.palette, 2), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(entryOf(out.palette, 3), (std::array<uint8_t, 3>{32, 1, 63}));
}

TEST(GifReader, AnySignatureLoadsAlike) {
    for (const char* signature : {"GIF87a", "GIF89a", "PNG!\r\n"}) {
        Bytes file = gifHeader(2, 2, 0x81, signature);
        append(file, colourTable(4));
        append(file, imageDescriptor(2, 2));
        append(file, tinyImageData());
        const Loaded out = loadBytes(file);
        EXPECT_EQ(out.result, gifLoaded) << signature;
        EXPECT_EQ(out.pixels, tinyPixels) << signature;
    }
}

// What lies between the global table and the image separator.
TEST(GifReader, SeparatorSearch) {
    // An image hidden inside a comment: the comma ends the search, and the
    // descriptor and data after it are read from the comment's bytes.
    Bytes hidden = imageDescriptor(2, 2);
    append(hidden, tinyImageData());
    Bytes comment{0x21, 0xFE, static_cast<uint8_t>(hidden.size())};
    append(comment, hidden);
    comment.push_back(0);
    const Bytes onePixel{3};
    const struct {
        const char* name;
        Bytes between;
        Bytes descriptor;  // followed by the data of one pixel 3
        int result;
        Bytes pixels;
    } cases[] = {
        {"nothing", {}, imageDescriptor(1, 1), gifLoaded, onePixel},
        {"graphic control", {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x03, 0x00}, imageDescriptor(1, 1), gifLoaded,
         onePixel},
        {"comment without a comma", {0x21, 0xFE, 0x05, 'h', 'e', 'l', 'l', 'o', 0x00}, imageDescriptor(1, 1),
         gifLoaded, onePixel},
        {"comment with a comma", comment, imageDescriptor(1, 1), gifLoaded, tinyPixels},
        {"position other than 0", {}, imageDescriptor(1, 1, 0, 300, 17), gifLoaded, onePixel},
        {"no separator at all", {0x21, 0xFE, 0x02, 'n', 'o', 0x00, 0x3B}, {}, gifNotLoaded, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = gifHeader(2, 2, 0x81);
        append(file, colourTable(4, 0x44));
        append(file, c.between);
        if (!c.descriptor.empty()) {
            append(file, c.descriptor);
            append(file, packLzw(2, {{4, 3}, {3, 3}, {5, 3}}));
            file.push_back(0x3B);
        }
        const Loaded out = loadBytes(file);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.pixels, c.pixels);
        EXPECT_TRUE(out.guardIntact);
        // Screen and global table come before the search, whatever it finds.
        EXPECT_EQ(out.screen.screenWidth, 2);
        EXPECT_EQ(entryOf(out.palette, 3), dacEntry(3, 252, 3 ^ 0x44));
    }
}

TEST(GifReader, LocalTableIsReadWithTheGlobalSizeAndKeptFromTheCaller) {
    // Global table of 4 entries; the local one holds 4 entries too, whatever
    // its own size bits say (here 256).
    Bytes file = gifHeader(2, 2, 0x81);
    append(file, colourTable(4, 0x11));
    append(file, imageDescriptor(2, 2, 0x87));
    append(file, colourTable(4, 0x22));
    append(file, tinyImageData());
    const Loaded out = loadBytes(file);
    EXPECT_EQ(out.result, gifLoaded);
    EXPECT_EQ(out.pixels, tinyPixels);
    EXPECT_EQ(entryOf(out.palette, 1), dacEntry(1, 254, 1 ^ 0x11));
    // The local table stays in the reader, and a file without a global
    // table delivers it next time.
    EXPECT_EQ(entryOf(readerPalette, 1), dacEntry(1, 254, 1 ^ 0x22));
    Bytes bare = gifHeader(2, 2, 0x01);
    append(bare, imageDescriptor(2, 2));
    append(bare, tinyImageData());
    EXPECT_EQ(entryOf(loadBytes(bare).palette, 1), dacEntry(1, 254, 1 ^ 0x22));
}

TEST(GifReader, InterlacedImagesKeepTheStoredRowOrder) {
    Bytes file = gifHeader(1, 4, 0x81);
    append(file, colourTable(4));
    append(file, imageDescriptor(1, 4, 0x40));
    append(file, rootCodedImage(2, {3, 2, 1, 0}));
    const Loaded out = loadBytes(file);
    EXPECT_EQ(out.result, gifLoaded);
    EXPECT_EQ(out.pixels, (Bytes{3, 2, 1, 0}));
}

// A file of a few blocks: 90 x 120 pixels coded as roots.
Bytes largerGif() {
    return simpleGif(90, 120, 8, patternPixels(90 * 120, 256), 0x66);
}

TEST(GifReader, RecordsStraddlingTheBlockBoundaryReadAsOneStream) {
    const Bytes pixels = patternPixels(30 * 7, 16);
    const Bytes data = rootCodedImage(4, pixels, 40);
    // Bytes before the separator, none of them 0x2C, push each record across
    // offset 4000 or 8000.
    const std::size_t head = 6 + 7 + 3 * 16;
    std::vector<std::size_t> separatorOffsets;
    for (std::size_t at = 3930; at <= 4001; ++at) {  // data, code size, local table, descriptor
        separatorOffsets.push_back(at);
    }
    for (std::size_t at : {7990, 7999, 8000}) {
        separatorOffsets.push_back(at);
    }
    for (std::size_t separatorAt : separatorOffsets) {
        SCOPED_TRACE(separatorAt);
        Bytes file = gifHeader(30, 7, 0x83);
        append(file, colourTable(16, 0x77));
        file.resize(separatorAt, 0x21);
        append(file, imageDescriptor(30, 7, 0x80));
        append(file, colourTable(16, 0x78));
        append(file, data);
        file.push_back(0x3B);
        ASSERT_GT(separatorAt, head);
        const Loaded out = loadBytes(file);
        EXPECT_EQ(out.result, gifLoaded);
        EXPECT_EQ(out.pixels, pixels);
        EXPECT_EQ(entryOf(readerPalette, 15), dacEntry(15, 240, 15 ^ 0x78));
    }
    // The data's sub-blocks across 4000, 8000 and 12000.
    const Bytes large = largerGif();
    ASSERT_GT(large.size(), 12000u);
    EXPECT_EQ(loadBytes(large).pixels, patternPixels(90 * 120, 256));
}

TEST(GifReader, FileEndingExactlyAtTheBlockEnd) {
    // The end code's sub-block ends at byte 4000: the refill after it gets
    // nothing, and nothing more is wanted.
    Bytes file = gifHeader(2, 2, 0x81);
    append(file, colourTable(4));
    const Bytes image = tinyImageData();
    file.resize(4000 - 10 - (image.size() - 1), 0x21);
    append(file, imageDescriptor(2, 2));
    append(file, Bytes(image.begin(), image.end() - 1));
    ASSERT_EQ(file.size(), 4000u);
    const Loaded out = loadBytes(file);
    EXPECT_EQ(out.result, gifLoaded);
    EXPECT_EQ(out.pixels, tinyPixels);
}

TEST(GifReader, TruncatedFileEndsTheLoadWithoutStaleBytes) {
    const Bytes full = largerGif();
    const Bytes fullPixels = patternPixels(90 * 120, 256);
    // Everything up to the end code's sub-block is needed; terminator and
    // trailer are not read.
    const std::size_t needed = full.size() - 2;
    // A first load fills the block buffer with bytes that a truncated file
    // must not see again.
    for (std::size_t length = 0; length < full.size(); length += (length < 900 || length > needed - 600) ? 1 : 97) {
        ASSERT_EQ(loadBytes(full).result, gifLoaded);
        const Loaded out = loadBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        ASSERT_EQ(out.result, length >= needed ? gifLoaded : gifNotLoaded) << length;
        ASSERT_TRUE(std::equal(out.pixels.begin(), out.pixels.end(), fullPixels.begin())) << length;
        ASSERT_EQ(out.screen.screenWidth, length >= 13 ? 90 : 0xBEEF) << length;
        ASSERT_EQ(out.palette[0], length >= 13 + 768 ? 0x66 >> 2 : guard) << length;
    }
}

TEST(GifReader, ImageWidthOutsideOneTo32767IsRejected) {
    const struct {
        int width;
        int result;
        Bytes pixels;
    } cases[] = {
        {0, gifNotLoaded, {}},
        {32768, gifNotLoaded, {}},
        {65535, gifNotLoaded, {}},
        // The bounds themselves load: four rows of one, one row cut short.
        {1, gifLoaded, tinyPixels},
        {32767, gifLoaded, tinyPixels},
    };
    for (const auto& c : cases) {
        Bytes file = gifHeader(2, 2, 0x81);
        append(file, colourTable(4));
        append(file, imageDescriptor(c.width, 1));
        append(file, tinyImageData());
        const Loaded out = loadBytes(file);
        EXPECT_EQ(out.result, c.result) << c.width;
        EXPECT_EQ(out.pixels, c.pixels) << c.width;
        EXPECT_TRUE(out.guardIntact) << c.width;
    }
}

TEST(GifReader, PictureLargerThanTheCapacity) {
    const Bytes file = simpleGif(10, 10, 4, patternPixels(100, 16));
    const Bytes pixels = patternPixels(100, 16);
    for (std::size_t capacity : {0, 1, 9, 10, 55, 99, 100, 101}) {
        const Loaded out = loadBytes(file, capacity);
        EXPECT_EQ(out.result, capacity < 100 ? gifTooLarge : gifLoaded) << capacity;
        EXPECT_EQ(out.pixels, Bytes(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(capacity, 100))))
            << capacity;
        EXPECT_TRUE(out.guardIntact) << capacity;
    }
    // No buffer at all.
    GifScreen screen;
    Palette palette{};
    EXPECT_EQ(loadGif(writeFixture("nobuffer.gif", file).c_str(), screen, palette, nullptr, 100), gifTooLarge);
}

TEST(GifReader, DecoderFailuresKeepResultOne) {
    Bytes file = gifHeader(2, 2, 0x81);
    append(file, colourTable(4));
    append(file, imageDescriptor(2, 2));
    append(file, {1, 1, 0x0C, 0});  // code size 1
    testing::internal::CaptureStdout();
    const Loaded out = loadBytes(file);
    // Once for the load from memory, once for the file.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nSize = 1\n\nSize = 1\n");
    EXPECT_EQ(out.result, gifLoaded);
    EXPECT_TRUE(out.pixels.empty());
    EXPECT_TRUE(out.guardIntact);
}

TEST(GifReader, MissingFileTouchesNothing) {
    const Loaded out = load(fixtureFolder() + "/no such file.gif");
    EXPECT_EQ(out.result, gifNotLoaded);
    EXPECT_EQ(out.screen.screenWidth, 0xBEEF);
    EXPECT_TRUE(std::all_of(out.palette.begin(), out.palette.end(), [](uint8_t b) { return b == guard; }));
    EXPECT_TRUE(out.pixels.empty());
    EXPECT_TRUE(out.guardIntact);
}

// Exits with 0 when none of these loads waits or reads: a FIFO without a
// writer, a folder, an endless device. Each would otherwise block at the
// open or search its endless zeros for an image for ever.
[[noreturn]] void loadFilesThatAreNotRegular() {
    alarm(10);
    const std::string fifo = fixtureFolder() + "/fifo.gif";
    static_cast<void>(std::remove(fifo.c_str()));
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        std::exit(2);
    }
    int failures = 0;
    for (const std::string& path : {fifo, fixtureFolder(), std::string("/dev/zero")}) {
        const Loaded out = load(path);
        failures += out.result == gifNotLoaded && out.screen.screenWidth == 0xBEEF && out.pixels.empty() ? 0 : 1;
    }
    static_cast<void>(std::remove(fifo.c_str()));
    std::exit(failures);
}

TEST(GifReader, OnlyRegularFilesAreReadAndNothingWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadFilesThatAreNotRegular(), testing::ExitedWithCode(0), "");
}

// Exits with 0 when a 2-entry table leaves entries 2 to 255 at zero.
[[noreturn]] void loadIntoAFreshReaderPalette() {
    Bytes file = gifHeader(2, 2, 0x80);
    append(file, colourTable(2, 0x10));
    append(file, imageDescriptor(2, 2));
    append(file, tinyImageData());
    const Loaded out = loadBytes(file);
    const bool zeroAbove = std::all_of(out.palette.begin() + 6, out.palette.end(), [](uint8_t b) { return b == 0; });
    std::exit(out.result == gifLoaded && zeroAbove ? 0 : 1);
}

TEST(GifReader, FirstLoadOfTheRunSeesAZeroReaderPalette) {
    // A fresh process, so that no earlier load has touched readerPalette.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadIntoAFreshReaderPalette(), testing::ExitedWithCode(0), "");
}

}  // namespace
