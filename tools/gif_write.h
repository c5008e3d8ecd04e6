// Writes a GIF file with giflib's encoder, for the programs that make the
// data files and for tests that need GIF files this project did not encode
// by hand.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct GifWriteOptions {
    bool interlaced = false;
    bool gif89 = true;           // GIF89a signature, else GIF87a
    int imageLeft = 0;
    int imageTop = 0;
    bool localColourTable = false;  // also write the colours as a local table
    std::string comment;            // a comment extension before the image, when not empty
};

// pixels: width * height palette indices, row after row.
// colours: 8-bit red, green, blue triples, 2^k of them (k from 1 to 8).
// Returns an empty string on success, else giflib's error text.
std::string writeGif(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t> colours, const GifWriteOptions& options = {});
