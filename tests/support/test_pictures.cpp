/*
 * Writes a frame of palette indices to a PNG in the test output folder so that a failing test
 * leaves a picture behind. Every failure returns a parenthesised text instead of a path, so
 * callers can put the result straight into a message.
 */
#include "tests/support/test_pictures.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

std::string testOutputFolder() {
    const char* chosen = std::getenv("DEMO_TEST_OUTPUT");
    // An empty DEMO_TEST_OUTPUT counts as unset; folder errors are ignored and show up later when
    // the file cannot be opened.
    const std::filesystem::path folder = chosen != nullptr && *chosen != '\0' ? chosen : "test-output";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return std::filesystem::absolute(folder, ignored).string();
}

std::string writeTestPicture(const std::string& name, int width, int height, std::span<const uint8_t> pixels,
                             PictureColours colours) {
    const std::string path = testOutputFolder() + "/" + name;
    // Checks the size before the file is opened: 320x200 needs exactly 64000 pixels.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return "(no picture: " + std::to_string(pixels.size()) + " pixels for " + std::to_string(width) + "x" +
               std::to_string(height) + ")";
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return "(cannot write " + path + ")";
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        (void)std::fclose(file);
        return "(libpng could not start for " + path + ")";
    }
    // libpng reports errors by longjmp; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        // Reached by longjmp from libpng; frees both structs and closes the file.
        png_destroy_write_struct(&png, &info);
        (void)std::fclose(file);
        return "(libpng could not write " + path + ")";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> table{};
    // Entry i takes colours[3i] to colours[3i+2], so entry 2 uses bytes 6, 7 and 8.
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
    }
    png_set_PLTE(png, info, table.data(), static_cast<int>(table.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Row y starts at offset y * width in pixels.
        png_write_row(png, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failed close can lose buffered data, so it also counts as a failure.
    return std::fclose(file) == 0 ? path : "(cannot write " + path + ")";
}
