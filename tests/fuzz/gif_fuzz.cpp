// Fuzz target of the GIF reader: any file, loaded whole from memory, must load
// without a read or write outside the buffers, with a result of 0, 1 or 2 and
// no pixel beyond the capacity; the decoder alone, fed the same bytes, must
// end the same way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif/gif_reader.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const uint8_t* memoryData = nullptr;
size_t memorySize = 0;
size_t memoryPos = 0;

int memoryByte() {
    return memoryPos < memorySize ? memoryData[memoryPos++] : gifEndOfData;
}

constexpr uint8_t guard = 0xA5;

// Every byte from "from" on still holds the guard (memcmp: the loop would
// be instrumented and slow).
bool guardIntact(const std::vector<uint8_t>& buffer, size_t from) {
    static const std::vector<uint8_t> guards(255 * 300 + 64, guard);
    return std::memcmp(buffer.data() + from, guards.data(), buffer.size() - from) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A capacity that the input picks, up to a little over a screen.
    const size_t capacity = size > 0 ? static_cast<size_t>(data[size - 1]) * 300 : 0;
    std::vector<uint8_t> pixels(capacity + 64, guard);
    GifScreen screen;
    Palette palette{};
    const int result = loadGifFromMemory(std::span<const uint8_t>(data, size), screen, palette, pixels.data(), capacity);
    require(result == gifNotLoaded || result == gifLoaded || result == gifTooLarge);
    require(pixelSink.written <= capacity);
    require(guardIntact(pixels, pixelSink.written));
    require(result != gifTooLarge || pixelSink.written == capacity);

    // The decoder on the raw bytes, with a row length from the first two.
    if (size >= 2) {
        memoryData = data + 2;
        memorySize = size - 2;
        memoryPos = 0;
        const int width = data[0] | (data[1] & 0x7F) << 8;
        std::vector<uint8_t> rows(4096 + 64, guard);
        pixelSink = PixelSink{rows.data(), 0, 4096};
        const int decoded = decodeLzw(width, memoryByte);
        require(decoded <= 0 && decoded >= lzwBrokenString);
        require(memoryPos <= memorySize);
        require(pixelSink.written <= 4096);
        require(guardIntact(rows, pixelSink.written));
    }
    return 0;
}
