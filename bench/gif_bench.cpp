// Decoding one 320x2812, 256-colour GIF (the size of part one's backdrop),
// written by giflib to a file that stays in the page cache: with loadGif,
// with giflib's DGifSlurp and, where installed, with stb_image.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/gif_reader.h"
#include "tools/gif_write.h"

#ifdef GIF_BENCH_STB
#include <stb/stb_image.h>
#endif

namespace {

// Size of the test picture; setCounters counts width * height pixels for each iteration.
constexpr int width = 320;
constexpr int height = 2812;

// Smooth bands with scattered noise, much like a drawn backdrop.
const std::string& benchFile() {
    // Built once, on the first call. The result is an empty path when the temporary folder or the
    // GIF write fails.
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "gif_bench_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in folder's own buffer, which is why data() is passed and
        // folder is used afterwards.
        if (mkdtemp(folder.data()) == nullptr) {
            return std::string();
        }
        std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height);
        std::vector<uint8_t> colours(768);
        // A fixed seed, so every run writes the same picture and the timings can be compared.
        uint32_t state = 12345;
        auto next = [&state] {
            // The multiply-add wraps modulo 2^32; the shift returns only the upper 24 bits of the
            // state.
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        // 256 colours of three components each, every component a pseudo-random byte.
        for (auto& component : colours) {
            component = static_cast<uint8_t>(next());
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // One value in eight (noise % 8 == 0) gives a noise pixel, noise >> 4. The rest
                // give a band index truncated to a byte, e.g. x=100, y=30 gives 20 + 10 = 30.
                const uint32_t noise = next();
                pixels[static_cast<std::size_t>(y) * width + x] =
                    static_cast<uint8_t>(noise % 8 == 0 ? noise >> 4 : x / 5 + y / 3);
            }
        }
        std::string file = folder + "/backdrop.gif";
        // writeGif returns a non-empty string to signal failure.
        if (!writeGif(file, width, height, pixels, colours).empty()) {
            return std::string();
        }
        // Removes the temporary folder at exit. benchFile is called again here, but it only
        // returns the path already built. The error_code overload keeps a failed removal from
        // throwing.
        static_cast<void>(std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(benchFile()).parent_path(), ignored);
        }));
        return file;
    }();
    return path;
}

// items_processed counts decoded pixels over all iterations; file_bytes reports the compressed
// size for comparison.
void setCounters(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(benchFile()));
}

// The pixel buffer, screen and palette are made once outside the loop, so only the decoding is
// timed.
void BM_GifDecodeOurs(benchmark::State& state) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height);
    GifScreen screen;
    Palette palette{};
    for (auto _ : state) {
        // Any result other than gifLoaded stops this benchmark with an error.
        if (loadGif(benchFile().c_str(), screen, palette, pixels.data(), pixels.size()) != gifLoaded) {
            state.SkipWithError("loadGif failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    setCounters(state);
}
BENCHMARK(BM_GifDecodeOurs)->Unit(benchmark::kMillisecond);

void BM_GifDecodeGiflib(benchmark::State& state) {
    for (auto _ : state) {
        int error = 0;
        // Open, slurp and close all happen inside the loop, so giflib's allocation and freeing are
        // timed, as with stbi_load.
        GifFileType* file = DGifOpenFileName(benchFile().c_str(), &error);
        if (file == nullptr || DGifSlurp(file) != GIF_OK) {
            state.SkipWithError("DGifSlurp failed");
            break;
        }
        benchmark::DoNotOptimize(file->SavedImages[0].RasterBits);
        DGifCloseFile(file, &error);
    }
    setCounters(state);
}
BENCHMARK(BM_GifDecodeGiflib)->Unit(benchmark::kMillisecond);

#ifdef GIF_BENCH_STB
void BM_GifDecodeStb(benchmark::State& state) {
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        int channels = 0;
        // With 0 requested components, stb_image returns the file's own channel count in channels.
        stbi_uc* image = stbi_load(benchFile().c_str(), &w, &h, &channels, 0);
        if (image == nullptr) {
            state.SkipWithError("stbi_load failed");
            break;
        }
        benchmark::DoNotOptimize(image);
        stbi_image_free(image);
    }
    setCounters(state);
}
BENCHMARK(BM_GifDecodeStb)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
