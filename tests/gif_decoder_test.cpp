// The LZW decoder on hand-packed code streams read from memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gif/gif_decoder.h"
#include "tests/support/gif_fixture.h"

namespace {

Bytes sourceBytes;
std::size_t sourcePos = 0;

int memoryByte() {
    if (sourcePos >= sourceBytes.size()) {
        return gifEndOfData;
    }
    return sourceBytes[sourcePos++];
}

constexpr uint8_t guard = 0xEE;

struct Decoded {
    int result = 0;
    Bytes pixels;          // what the sink received
    std::size_t read = 0;  // bytes taken from the source
    bool guardIntact = true;
};

// Decodes stream into a buffer of capacity bytes followed by guard bytes.
Decoded decode(const Bytes& stream, int width, std::size_t capacity = 1 << 16) {
    sourceBytes = stream;
    sourcePos = 0;
    Bytes buffer(capacity + 64, guard);
    pixelSink = PixelSink{buffer.data(), 0, capacity};
    Decoded out;
    out.result = decodeLzw(width, memoryByte);
    out.pixels.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(pixelSink.written));
    out.read = sourcePos;
    out.guardIntact = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(pixelSink.written),
                                  buffer.end(), [](uint8_t b) { return b == guard; });
    return out;
}

TEST(LzwDecoder, CodeSequences) {
    const struct {
        const char* name;
        int codeSize;
        std::vector<LzwCode> codes;
        Bytes pixels;
    } cases[] = {
        // Codes 6 and 7 each equal nextFree when read; the end code is 4 bits.
        {"S=2 4,1,6,7,5", 2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, {1, 1, 1, 1, 1, 1}},
        {"end code first", 2, {{5, 3}}, {}},
        {"clears act as one, then end", 2, {{4, 3}, {4, 3}, {4, 3}, {5, 3}}, {}},
        {"clear, clear, code", 2, {{4, 3}, {4, 3}, {2, 3}, {5, 3}}, {2}},
        {"non-root first code after clear is 0", 2, {{4, 3}, {7, 3}, {3, 3}, {5, 3}}, {0, 3}},
        {"first code after clear equal to nextFree is 0", 2, {{4, 3}, {6, 3}, {3, 3}, {5, 3}}, {0, 3}},
        // A code above nextFree is taken as nextFree: 7 when 6 is next.
        {"code above nextFree", 2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, {1, 1, 1}},
        // Without a leading clear, the first code defines entry 6 as (0, 1).
        {"no leading clear", 2, {{1, 3}, {6, 3}, {5, 4}}, {1, 0, 1}},
        {"S=8", 8, {{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}, {65, 66, 65, 66}},
        // S=9: clear 512, end 513, 10-bit codes; roots above 255 keep their low 8 bits.
        {"S=9", 9, {{512, 10}, {300, 10}, {511, 10}, {514, 10}, {513, 10}}, {44, 255, 44, 255}},
        // A clear code in the middle starts the widths and the table afresh.
        {"clear mid-stream",
         2,
         {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {4, 4}, {2, 3}, {6, 3}, {5, 3}},
         {1, 1, 1, 1, 1, 1, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        for (int blockLength : {255, 1, 2}) {
            for (int width : {1, 4, 100}) {
                SCOPED_TRACE(std::string(c.name) + " block " + std::to_string(blockLength) + " width " +
                             std::to_string(width));
                const Bytes stream = packLzw(c.codeSize, c.codes, blockLength);
                const Decoded out = decode(stream, width);
                EXPECT_EQ(out.result, lzwDone);
                EXPECT_EQ(out.pixels, c.pixels);
                EXPECT_TRUE(out.guardIntact);
                // Nothing beyond the sub-block that holds the end code.
                EXPECT_EQ(out.read, stream.size() - 1);
            }
        }
    }
}

TEST(LzwDecoder, CodeSizeOutOfRangeIsRejected) {
    for (int codeSize : {0, 1, 10, 11, 255}) {
        SCOPED_TRACE(codeSize);
        const LzwDictionary before = lzwDictionary;
        testing::internal::CaptureStdout();
        const Decoded out = decode(packLzw(codeSize, {{0, 3}}), 4);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nSize = " + std::to_string(codeSize) + "\n");
        EXPECT_EQ(out.result, lzwBadCodeSize);
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_TRUE(out.guardIntact);
        EXPECT_EQ(out.read, 1u);
        EXPECT_EQ(before.prefixTable, lzwDictionary.prefixTable);
        EXPECT_EQ(before.suffixTable, lzwDictionary.suffixTable);
    }
    for (int codeSize : {2, 9}) {
        const int clear = 1 << codeSize;
        testing::internal::CaptureStdout();
        const Decoded out = decode(packLzw(codeSize, {{clear, codeSize + 1}, {1, codeSize + 1}, {clear + 1, codeSize + 1}}), 4);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(out.result, lzwDone) << codeSize;
        EXPECT_EQ(out.pixels, Bytes{1}) << codeSize;
    }
}

TEST(LzwDecoder, WidthOutsideOneTo32767WritesNothing) {
    const Bytes stream = packLzw(2, {{4, 3}, {1, 3}, {5, 3}});
    for (int width : {0, -1, 32768, 65535}) {
        const Decoded out = decode(stream, width);
        EXPECT_EQ(out.result, lzwBadWidth) << width;
        EXPECT_TRUE(out.pixels.empty()) << width;
        EXPECT_TRUE(out.guardIntact) << width;
    }
    EXPECT_EQ(decode(stream, 32767).pixels, Bytes{1});
}

// Clear, then root 1 over and over: each defines the next entry as (1, 1),
// until entry 4095 fills the table.
std::vector<int> fillTableCodes() {
    std::vector<int> values{4};
    for (int i = 0; i < 1 + (lzwTableSize - 6); ++i) {
        values.push_back(1);
    }
    return values;
}

TEST(LzwDecoder, FullTableDecodesOnWithTwelveBitCodes) {
    std::vector<int> values = fillTableCodes();
    std::vector<LzwCode> codes = withWidths(2, values);
    ASSERT_EQ(codes.back().width, 12);
    // Against the full table: root 2, then entry 4095 (still (1, 1): nothing
    // was redefined), then entry 6, then the end code, all 12 bits wide.
    for (int value : {2, 4095, 6, 5}) {
        codes.push_back({value, 12});
    }
    const Decoded out = decode(packLzw(2, codes), 320);
    EXPECT_EQ(out.result, lzwDone);
    Bytes expected(lzwTableSize - 5, 1);
    for (uint8_t pixel : {2, 1, 1, 1, 1}) {
        expected.push_back(pixel);
    }
    EXPECT_EQ(out.pixels, expected);
    EXPECT_EQ(lzwDictionary.prefixTable[4095], 1);
    EXPECT_EQ(lzwDictionary.suffixTable[4095], 1);
}

TEST(LzwDecoder, CodeAfterTheTableFillsDefinesNoEntry) {
    // Root 2 first makes entry 6 (2, 1); the ones after it fill the table.
    // Entry 6 read next defines nothing (there is no entry 4096 to define)
    // and comes out whole.
    std::vector<int> values = fillTableCodes();
    values[1] = 2;
    std::vector<LzwCode> codes = withWidths(2, values);
    codes.push_back({6, 12});
    codes.push_back({5, 12});
    const Decoded out = decode(packLzw(2, codes), 320);
    EXPECT_EQ(out.result, lzwDone);
    // 2, the 4090 ones, then entry 6.
    Bytes expected(lzwTableSize - 3, 1);
    expected[0] = 2;
    expected[lzwTableSize - 5] = 2;
    EXPECT_EQ(out.pixels, expected);
    EXPECT_TRUE(out.guardIntact);
}

TEST(LzwDecoder, PartialLastRowIsWritten) {
    // Seven pixels in rows of three: two rows and one pixel.
    const Bytes stream = packLzw(2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {2, 4}, {5, 4}});
    for (int width : {1, 3, 7, 8, 32767}) {
        const Decoded out = decode(stream, width);
        EXPECT_EQ(out.result, lzwDone);
        EXPECT_EQ(out.pixels, (Bytes{1, 1, 1, 1, 1, 1, 2})) << width;
    }
}

TEST(LzwDecoder, StopsAtTheSinkCapacity) {
    // Six pixels in rows of four.
    const Bytes stream = packLzw(2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}});
    const struct {
        std::size_t capacity;
        int result;
    } cases[] = {{0, lzwSinkFull}, {1, lzwSinkFull}, {4, lzwSinkFull}, {5, lzwSinkFull}, {6, lzwDone}, {7, lzwDone}};
    for (const auto& c : cases) {
        const Decoded out = decode(stream, 4, c.capacity);
        EXPECT_EQ(out.result, c.result) << c.capacity;
        EXPECT_EQ(out.pixels, Bytes(std::min<std::size_t>(c.capacity, 6), 1)) << c.capacity;
        EXPECT_TRUE(out.guardIntact) << c.capacity;
    }
}

TEST(LzwDecoder, StreamWithoutEndCodeEndsAtTheEndOfTheData) {
    const std::vector<LzwCode> codes = {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {2, 4}};
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"terminator", packLzw(2, codes)},
        {"end of input", packLzw(2, codes, 255, false)},
        {"terminator with more after it", [&] {
             Bytes stream = packLzw(2, codes);
             append(stream, {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});
             return stream;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The codes fill their two bytes exactly; the partial row stays.
        const Decoded out = decode(c.stream, 3);
        EXPECT_EQ(out.result, lzwDataEnded);
        EXPECT_EQ(out.pixels, (Bytes{1, 1, 1, 1, 1, 1, 2}));
        EXPECT_TRUE(out.guardIntact);
        // Nothing is read past the terminator.
        const std::size_t dataEnd = packLzw(2, codes).size();
        EXPECT_LE(out.read, dataEnd);
    }
}

TEST(LzwDecoder, ChainsThatDoNotEndAreBounded) {
    // Code 7 above nextFree 6 defines entry 6 and leaves oldCode 7, so entry
    // 7 is defined with itself as prefix; code 7 then never reaches a root.
    const Bytes selfReference = packLzw(2, {{4, 3}, {1, 3}, {7, 3}, {6, 3}, {7, 4}, {5, 4}});
    const Decoded first = decode(selfReference, 2);
    EXPECT_EQ(first.result, lzwBrokenString);
    EXPECT_EQ(first.pixels, (Bytes{1, 1, 1, 1, 1}));
    EXPECT_TRUE(first.guardIntact);

    // Entries 10 and 11 pointing at each other, as an earlier image may
    // leave them; code 11, read when nextFree is 8, links entry 9 into them.
    lzwDictionary.prefixTable[10] = 11;
    lzwDictionary.prefixTable[11] = 10;
    const Bytes stale =
        packLzw(2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {11, 4}, {8, 4}, {9, 4}, {5, 4}});
    const Decoded second = decode(stale, 2);
    EXPECT_EQ(second.result, lzwBrokenString);
    EXPECT_EQ(second.pixels, Bytes(14, 1));
    EXPECT_TRUE(second.guardIntact);
}

TEST(LzwDecoder, LongestWellFormedStringFits) {
    // Each code is the entry being defined: strings of 2, 3, ... up to 4091
    // ones, the longest the table can hold from a root.
    std::vector<int> values{4, 1};
    for (int entry = 6; entry < lzwTableSize; ++entry) {
        values.push_back(entry);
    }
    std::vector<LzwCode> codes = withWidths(2, values);
    codes.push_back({4095, 12});
    codes.push_back({5, 12});
    const std::size_t total = 1 + (4090u * 4093u) / 2 + 4091u;  // 1 + (2 + ... + 4091) + 4091
    sourceBytes = packLzw(2, codes);
    sourcePos = 0;
    Bytes buffer(total);
    pixelSink = PixelSink{buffer.data(), 0, total};
    EXPECT_EQ(decodeLzw(320, memoryByte), lzwDone);
    EXPECT_EQ(pixelSink.written, total);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 1; }));
}

}  // namespace
