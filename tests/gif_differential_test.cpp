// loadGif against giflib's own decoder, on files that other encoders wrote:
// giflib's (through tools/gif_write.h) and, where installed, ImageMagick's.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gif/gif_decoder.h"
#include "gif/gif_reader.h"
#include "tests/support/gif_fixture.h"
#include "tools/gif_write.h"

namespace {

// A reproducible sequence of numbers.
struct Random {
    uint32_t state;
    // Advances state by a linear congruential step, taken modulo 2^32 through unsigned wraparound;
    // the low bits of such a step repeat quickly, so next drops the bottom 8 and returns 24 bits.
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Smooth areas with noise in them, so the encoder builds long strings as well
// as short ones.
Bytes picture(int width, int height, int colours, uint32_t seed) {
    Random random{seed};
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t noise = random.next();
            // About one pixel in eight takes a random value; the others follow x / 5 + y / 3,
            // which gives runs of five equal pixels along a row and a value that steps every third
            // row. At x 12, y 7 that is 2 + 2 = 4, then taken modulo colours.
            const int value = (noise % 8 == 0) ? static_cast<int>(noise >> 4) : (x / 5 + y / 3);
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<uint8_t>(value % colours);
        }
    }
    return pixels;
}

Bytes colourList(int colours, uint32_t seed) {
    Random random{seed};
    Bytes rgb(static_cast<std::size_t>(colours) * 3);
    // Each component is the low 8 bits of one 24-bit draw, three per colour.
    for (auto& component : rgb) {
        component = static_cast<uint8_t>(random.next());
    }
    return rgb;
}

// The rows of a display-order image in the order an interlaced file stores
// them: rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
Bytes passOrder(const Bytes& pixels, int width, int height) {
    Bytes stored;
    // For height 10 the passes give rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; the four passes cover every
    // row exactly once for any height.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < height; y += step) {
            const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
            stored.insert(stored.end(), row, row + width);
        }
    }
    return stored;
}

struct Reference {
    // Set only when giflib read at least one image and the file has a global colour map.
    bool ok = false;
    int width = 0, height = 0;
    Bytes pixels;  // in the order the file stores the rows
    Bytes globalTable;  // red, green, blue
    int globalBits = 0;
};

Reference giflibDecode(const std::string& path) {
    Reference reference;
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    if (file == nullptr) {
        return reference;
    }
    // Only the first image and the global colour map are kept; a file without a global map leaves
    // ok false and counts as unreadable.
    if (DGifSlurp(file) == GIF_OK && file->ImageCount >= 1 && file->SColorMap != nullptr) {
        const SavedImage& image = file->SavedImages[0];
        reference.width = image.ImageDesc.Width;
        reference.height = image.ImageDesc.Height;
        const auto size = static_cast<std::size_t>(reference.width) * static_cast<std::size_t>(reference.height);
        reference.pixels.assign(image.RasterBits, image.RasterBits + size);
        // DGifSlurp puts interlaced rows in display order.
        if (image.ImageDesc.Interlace) {
            // Putting the rows back in stored order is what lets expectSameAsGiflib compare them
            // directly with loadGif's buffer.
            reference.pixels = passOrder(reference.pixels, reference.width, reference.height);
        }
        for (int i = 0; i < file->SColorMap->ColorCount; ++i) {
            const GifColorType& colour = file->SColorMap->Colors[i];
            reference.globalTable.insert(reference.globalTable.end(), {colour.Red, colour.Green, colour.Blue});
        }
        reference.globalBits = file->SColorMap->BitsPerPixel;
        reference.ok = true;
    }
    // The file is closed whether or not the slurp succeeded.
    DGifCloseFile(file, &error);
    return reference;
}

// Loads path with loadGif and compares everything with giflib's decode.
void expectSameAsGiflib(const std::string& path) {
    const Reference reference = giflibDecode(path);
    ASSERT_TRUE(reference.ok) << "giflib cannot read " << path;
    const std::size_t size = reference.pixels.size();
    // The buffer is the image size plus 16 guard bytes of 0xEE, and loadGif gets exactly the image
    // size as its capacity, so any write past the image shows in the guard check.
    Bytes pixels(size + 16, 0xEE);
    GifScreen screen;
    Palette palette{};
    EXPECT_EQ(loadGif(path.c_str(), screen, palette, pixels.data(), size), gifLoaded);
    EXPECT_EQ(pixelSink.written, size);
    EXPECT_TRUE(std::equal(reference.pixels.begin(), reference.pixels.end(), pixels.begin()));
    EXPECT_TRUE(std::all_of(pixels.begin() + static_cast<std::ptrdiff_t>(size), pixels.end(),
                            [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(screen.hasGlobalColourTable, 1);
    // colourBits is the exponent of the table size: 256 giflib entries need colourBits 8.
    EXPECT_EQ(1 << screen.colourBits, static_cast<int>(reference.globalTable.size() / 3));
    for (std::size_t i = 0; i < reference.globalTable.size() / 3; ++i) {
        const uint8_t red = reference.globalTable[3 * i];
        const uint8_t green = reference.globalTable[3 * i + 1];
        const uint8_t blue = reference.globalTable[3 * i + 2];
        // The palette stores each entry as blue, green, red, each cut from 8 to 6 bits: red 200,
        // green 64, blue 3 give 0, 16, 50 in that order.
        ASSERT_EQ(palette[3 * i], blue >> 2) << "entry " << i;
        ASSERT_EQ(palette[3 * i + 1], green >> 2) << "entry " << i;
        ASSERT_EQ(palette[3 * i + 2], red >> 2) << "entry " << i;
    }
}

struct Case {
    int width, height, colours;
    GifWriteOptions options;
};

std::string describe(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.colours) + " colours" +
           (c.options.interlaced ? " interlaced" : "") + (c.options.localColourTable ? " local table" : "") +
           (c.options.gif89 ? "" : " GIF87a") + (c.options.comment.empty() ? "" : " comment");
}

TEST(GifDifferential, GiflibEncodedFiles) {
    GifWriteOptions interlaced;
    interlaced.interlaced = true;
    GifWriteOptions local;
    local.localColourTable = true;
    GifWriteOptions gif87;
    gif87.gif89 = false;
    GifWriteOptions placed;
    placed.imageLeft = 13;
    placed.imageTop = 700;
    GifWriteOptions commented;
    commented.comment = "made for the reader's tests; no separator byte in here";
    GifWriteOptions everything = interlaced;
    everything.localColourTable = true;
    everything.comment = "interlaced with a local table";
    const Case cases[] = {
        {1, 1, 2, {}},           {2, 3, 2, {}},           {3, 1, 4, {}},          {7, 5, 8, gif87},
        {17, 13, 16, {}},        {33, 9, 32, interlaced}, {100, 1, 64, {}},       {1, 100, 128, {}},
        {255, 17, 256, local},   {99, 71, 256, placed},   {101, 57, 4, commented}, {64, 64, 2, interlaced},
        {320, 200, 256, {}},     {319, 201, 256, everything}, {256, 256, 256, interlaced}, {320, 2812, 256, {}},
        {320, 2812, 16, interlaced},
    };
    // Each case draws its picture and its colours from its own seed, so a failing case repeats
    // from run to run.
    int seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c));
        const Bytes pixels = picture(c.width, c.height, c.colours, static_cast<uint32_t>(seed));
        const Bytes colours = colourList(c.colours, static_cast<uint32_t>(seed++));
        const std::string path = fixtureFolder() + "/giflib.gif";
        // writeGif returns an empty string on success; otherwise its text is shown as the failure.
        ASSERT_EQ(writeGif(path, c.width, c.height, pixels, colours, c.options), "");
        expectSameAsGiflib(path);
        // giflib read back what was written: the comparison is not vacuous.
        const Reference reference = giflibDecode(path);
        // Checks giflib's decode against the source pixels, reordered for interlaced files because
        // giflibDecode returns stored order, so both decoders are shown to agree on the intended
        // image.
        EXPECT_EQ(reference.pixels, c.options.interlaced ? passOrder(pixels, c.width, c.height) : pixels);
    }
}

// ImageMagick's convert, when it is installed (the real one, not a stand-in).
std::string imageMagick() {
    for (const char* candidate : {"magick", "convert"}) {
        // The grep on the version text keeps a different program named convert from being taken;
        // std::system returns 0 only when grep finds the name.
        const std::string probe = std::string(candidate) + " -version 2>/dev/null | grep -q ImageMagick";
        if (std::system(probe.c_str()) == 0) {
            return candidate;
        }
    }
    return "";
}

// A binary PPM of the picture in the given colours.
Bytes portablePixmap(int width, int height, const Bytes& pixels, const Bytes& colours) {
    // P6 with a maximum of 255 means three raw bytes per pixel; each pixel index selects its three
    // bytes from colours, and picture keeps every index below the colour count.
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes file(head.begin(), head.end());
    for (uint8_t pixel : pixels) {
        file.insert(file.end(), colours.begin() + 3 * pixel, colours.begin() + 3 * pixel + 3);
    }
    return file;
}

TEST(GifDifferential, ImageMagickEncodedFiles) {
    const std::string convert = imageMagick();
    if (convert.empty()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const struct {
        int width, height, colours;
        const char* options;
    } cases[] = {
        {1, 1, 2, ""},       {5, 3, 2, ""},          {31, 17, 4, ""},       {64, 48, 16, "-interlace GIF"},
        {127, 99, 64, ""},   {320, 200, 256, ""},    {257, 255, 200, "-interlace GIF"},
        {320, 2812, 256, ""},
    };
    int seed = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.colours) +
                     " " + c.options);
        const Bytes pixels = picture(c.width, c.height, c.colours, static_cast<uint32_t>(seed));
        const Bytes colours = colourList(c.colours, static_cast<uint32_t>(seed++));
        // The expected pixels and palette come from giflib's reading of the converted file, not
        // from pixels, so the check holds whatever table and index order the converter chooses.
        const std::string source = writeFixture("magick.ppm", portablePixmap(c.width, c.height, pixels, colours));
        const std::string path = fixtureFolder() + "/magick.gif";
        std::string command = convert;
        // Both paths are wrapped in single quotes for the shell; an empty options string only
        // leaves an extra space.
        command.append(" '").append(source).append("' ").append(c.options).append(" '").append(path).append("'");
        // A nonzero status fails the case and prints the command that was run.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        expectSameAsGiflib(path);
    }
}

}  // namespace
