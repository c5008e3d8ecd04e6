// Small GIF files and LZW streams made by hand for the reader's tests, and a
// temporary folder to put them in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One code and the width it is packed with.
struct LzwCode {
    int value;
    int width;
};

// The minimum code size byte, then the codes packed least significant bit
// first into sub-blocks of at most blockLength bytes, then the terminator.
inline Bytes packLzw(int codeSize, const std::vector<LzwCode>& codes, int blockLength = 255,
                     bool terminator = true) {
    Bytes data;
    uint32_t pending = 0;
    int pendingBits = 0;
    for (const LzwCode& code : codes) {
        pending |= static_cast<uint32_t>(code.value) << pendingBits;
        pendingBits += code.width;
        while (pendingBits >= 8) {
            data.push_back(static_cast<uint8_t>(pending));
            pending >>= 8;
            pendingBits -= 8;
        }
    }
    if (pendingBits > 0) {
        data.push_back(static_cast<uint8_t>(pending));
    }
    Bytes stream{static_cast<uint8_t>(codeSize)};
    for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(blockLength)) {
        const std::size_t length = std::min(data.size() - at, static_cast<std::size_t>(blockLength));
        stream.push_back(static_cast<uint8_t>(length));
        stream.insert(stream.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    if (terminator) {
        stream.push_back(0);
    }
    return stream;
}

// Gives each code the width an encoder uses: codeSize + 1 after a clear
// code, one more once the entry just below the limit is defined, at most 12.
// Every code but the clear and end codes and the first after a clear defines
// an entry while the table has room.
inline std::vector<LzwCode> withWidths(int codeSize, const std::vector<int>& values) {
    const int clearCode = 1 << codeSize;
    int width = codeSize + 1;
    int nextFree = clearCode + 2;
    bool afterClear = false;
    std::vector<LzwCode> codes;
    for (int value : values) {
        codes.push_back({value, width});
        if (value == clearCode) {
            width = codeSize + 1;
            nextFree = clearCode + 2;
            afterClear = true;
            continue;
        }
        if (afterClear) {
            afterClear = false;
            continue;
        }
        if (nextFree < (1 << width)) {
            ++nextFree;
        }
        if (nextFree >= (1 << width) && width < 12) {
            ++width;
        }
    }
    return codes;
}

inline void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline void appendWord(Bytes& to, int value) {
    to.push_back(static_cast<uint8_t>(value & 0xFF));
    to.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Signature, logical screen descriptor (background 0, aspect 0).
inline Bytes gifHeader(int width, int height, int flags, const char* signature = "GIF89a") {
    Bytes bytes(signature, signature + 6);
    appendWord(bytes, width);
    appendWord(bytes, height);
    bytes.push_back(static_cast<uint8_t>(flags));
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The separator and the image descriptor.
inline Bytes imageDescriptor(int width, int height, int flags = 0, int left = 0, int top = 0) {
    Bytes bytes{0x2C};
    appendWord(bytes, left);
    appendWord(bytes, top);
    appendWord(bytes, width);
    appendWord(bytes, height);
    bytes.push_back(static_cast<uint8_t>(flags));
    return bytes;
}

// count entries, entry i = (red, green, blue) = (i, 255 - i, i ^ seed).
inline Bytes colourTable(int count, int seed = 0) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
        bytes.push_back(static_cast<uint8_t>(255 - i));
        bytes.push_back(static_cast<uint8_t>(i ^ seed));
    }
    return bytes;
}

// A fresh folder per test program, removed at exit.
inline std::string& fixtureFolderPath() {
    static std::string path;
    return path;
}

inline const std::string& fixtureFolder() {
    std::string& path = fixtureFolderPath();
    if (path.empty()) {
        std::string pattern = testing::TempDir() + "gif_test_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            static_cast<void>(std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(fixtureFolderPath(), ignored);
            }));
        }
        EXPECT_FALSE(path.empty()) << "no temporary folder";
    }
    return path;
}

inline std::string writeFixture(const std::string& name, const Bytes& bytes) {
    std::string path = fixtureFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        EXPECT_EQ(std::fclose(file), 0);
    }
    return path;
}

// Image data for pixels coded as root codes only, with a clear code every
// 200 codes: not compact, but any size and any pixel values below 2^codeSize.
inline Bytes rootCodedImage(int codeSize, const Bytes& pixels, int blockLength = 255) {
    const int clearCode = 1 << codeSize;
    std::vector<int> values;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 200 == 0) {
            values.push_back(clearCode);
        }
        values.push_back(pixels[i]);
    }
    values.push_back(clearCode + 1);
    return packLzw(codeSize, withWidths(codeSize, values), blockLength);
}

// A whole file: screen descriptor with a global table of 2^codeSize entries
// (flags 0x80 | (codeSize - 1)), the image, the trailer.
inline Bytes simpleGif(int width, int height, int codeSize, const Bytes& pixels, int seed = 0) {
    Bytes file = gifHeader(width, height, 0x80 | (codeSize - 1));
    append(file, colourTable(1 << codeSize, seed));
    append(file, imageDescriptor(width, height));
    append(file, rootCodedImage(codeSize, pixels));
    file.push_back(0x3B);
    return file;
}

// Pixel i = (i * 7 + i / 13) modulo colours: varied, and reproducible.
inline Bytes patternPixels(std::size_t count, int colours) {
    Bytes pixels(count);
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] = static_cast<uint8_t>((i * 7 + i / 13) % static_cast<std::size_t>(colours));
    }
    return pixels;
}
