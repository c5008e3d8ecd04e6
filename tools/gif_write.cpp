/*
 * Writes one palette image to a GIF file with giflib. It checks the sizes, builds a colour map
 * from the RGB triples, then writes the screen descriptor, an optional comment, the image
 * descriptor and the rows, and always closes the file. A small lambda keeps only the first giflib
 * error, so the caller gets an empty string on success and the earliest failure otherwise.
 */
#include "tools/gif_write.h"

#include <gif_lib.h>

#include <vector>

std::string writeGif(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t> colours, const GifWriteOptions& options) {
    const int colourCount = static_cast<int>(colours.size() / 3);
    // The colour count must be a power of two from 2 to 256: for 16 colours, 16 & 15 is 0 and
    // passes; for 12, 12 & 11 is 8 and fails.
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) || colourCount < 2 ||
        colourCount > 256 || (colourCount & (colourCount - 1)) != 0) {
        return "bad picture or colour table size";
    }
    int error = 0;
    GifFileType* file = EGifOpenFileName(path.c_str(), false, &error);
    if (file == nullptr) {
        return GifErrorString(error);
    }
    EGifSetGifVersion(file, options.gif89);
    std::vector<GifColorType> entries(static_cast<size_t>(colourCount));
    for (int i = 0; i < colourCount; ++i) {
        entries[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
    }
    ColorMapObject* map = GifMakeMapObject(colourCount, entries.data());
    std::string failure;
    // Records only the first error, and its false result stops the && chain below once anything
    // has failed.
    auto check = [&](int result) {
        if (result == GIF_ERROR && failure.empty()) {
            failure = GifErrorString(file->Error);
        }
        return failure.empty();
    };
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    if (check(EGifPutScreenDesc(file, width, height, 8, 0, map)) &&
        (options.comment.empty() || check(EGifPutComment(file, options.comment.c_str()))) &&
        check(EGifPutImageDesc(file, options.imageLeft, options.imageTop, width, height, options.interlaced,
                               options.localColourTable ? map : nullptr))) {
        // Rows go out in the order the file stores them: pass order when
        // interlaced.
        std::vector<int> order;
        if (options.interlaced) {
            // A height of 10 gives the rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int y = start; y < height; y += step) {
                    order.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < height; ++y) {
                order.push_back(y);
            }
        }
        for (int y : order) {
            for (int x = 0; x < width; ++x) {
                row[x] = pixels[static_cast<size_t>(y) * width + x];
            }
            if (!check(EGifPutLine(file, row.data(), width))) {
                break;
            }
        }
    }
    GifFreeMapObject(map);
    // The file is closed even after an earlier failure; a close error is reported only when
    // nothing failed before it.
    if (EGifCloseFile(file, &error) == GIF_ERROR && failure.empty()) {
        failure = GifErrorString(error);
    }
    return failure;
}
