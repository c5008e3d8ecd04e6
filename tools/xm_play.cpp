#include "tools/xm_play.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t syncEffect = 32;

uint32_t read16(std::span<const uint8_t> file, size_t at) {
    return static_cast<uint32_t>(file[at] | (file[at + 1] << 8));
}

uint32_t read32(std::span<const uint8_t> file, size_t at) { return read16(file, at) | (read16(file, at + 2) << 16); }

struct SyncCell {
    XmSyncCommand command;
    size_t effectAt = 0;     // offset of the effect type byte
    size_t parameterAt = 0;  // offset of the parameter byte, 0 when the cell stores none
};

// Walks the pattern data and collects every cell whose effect type is W.
bool walkSyncCells(std::span<const uint8_t> file, std::vector<SyncCell>& cells) {
    cells.clear();
    if (file.size() < 80 || std::memcmp(file.data(), "Extended Module: ", 17) != 0) {
        return false;
    }
    const uint32_t channels = read16(file, 68);
    const uint32_t patterns = read16(file, 70);
    size_t at = 60 + static_cast<size_t>(read32(file, 60));
    for (uint32_t p = 0; p < patterns; ++p) {
        if (at > file.size() || file.size() - at < 9) {
            return false;
        }
        const uint32_t headerLength = read32(file, at);
        const uint32_t rows = read16(file, at + 5);
        const uint32_t packedSize = read16(file, at + 7);
        if (headerLength < 9 || headerLength > file.size() - at || packedSize > file.size() - at - headerLength) {
            return false;
        }
        size_t cursor = at + headerLength;
        const size_t end = cursor + packedSize;
        for (uint32_t row = 0; row < rows && cursor < end; ++row) {
            for (uint32_t channel = 0; channel < channels && cursor < end; ++channel) {
                uint8_t mask = 0x1F;
                if ((file[cursor] & 0x80) != 0) {
                    mask = file[cursor] & 0x1F;
                    ++cursor;
                }
                size_t fieldAt[5] = {};
                for (int f = 0; f < 5; ++f) {
                    if ((mask & (1 << f)) != 0 && cursor < end) {
                        fieldAt[f] = cursor++;
                    }
                }
                if (fieldAt[3] != 0 && file[fieldAt[3]] == syncEffect) {
                    SyncCell cell;
                    cell.command = {static_cast<int>(p), static_cast<int>(row), static_cast<int>(channel),
                                    fieldAt[4] != 0 ? file[fieldAt[4]] : uint8_t{0}};
                    cell.effectAt = fieldAt[3];
                    cell.parameterAt = fieldAt[4];
                    cells.push_back(cell);
                }
            }
        }
        at = end;
    }
    return true;
}

}  // namespace

bool findXmSyncCommands(std::span<const uint8_t> file, std::vector<XmSyncCommand>& commands) {
    commands.clear();
    std::vector<SyncCell> cells;
    if (!walkSyncCells(file, cells)) {
        return false;
    }
    for (const SyncCell& cell : cells) {
        commands.push_back(cell.command);
    }
    return true;
}

bool zeroXmSyncCommands(std::vector<uint8_t>& file) {
    std::vector<SyncCell> cells;
    if (!walkSyncCells(file, cells)) {
        return false;
    }
    for (const SyncCell& cell : cells) {
        file[cell.effectAt] = 0;
        if (cell.parameterAt != 0) {
            file[cell.parameterAt] = 0;
        }
    }
    return true;
}

XmRender renderXm(std::span<const uint8_t> playable, int rate, uint64_t maxFrames, bool keepAudio) {
    XmRender render;
    xmp_context context = xmp_create_context();
    if (context == nullptr) {
        render.error = "libxmp: no context";
        return render;
    }
    // libxmp's loader takes a non-const pointer in older versions but never writes through it.
    if (xmp_load_module_from_memory(context, const_cast<uint8_t*>(playable.data()),
                                    static_cast<long>(playable.size())) != 0) {
        render.error = "libxmp cannot load the module";
        xmp_free_context(context);
        return render;
    }
    if (xmp_start_player(context, rate, 0) != 0) {
        render.error = "libxmp cannot start the player";
        xmp_release_module(context);
        xmp_free_context(context);
        return render;
    }
    xmp_frame_info info{};
    int lastPosition = -1;
    int lastRow = -1;
    for (;;) {
        if (xmp_play_frame(context) != 0) {
            render.error = "libxmp stopped playing";
            break;
        }
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) {
            break;
        }
        if (info.frame == 0 || info.pos != lastPosition || info.row != lastRow) {
            render.rows.push_back({info.pos, info.pattern, info.row, render.frames});
            lastPosition = info.pos;
            lastRow = info.row;
        }
        const auto* values = static_cast<const int16_t*>(info.buffer);
        const size_t count = static_cast<size_t>(info.buffer_size) / sizeof(int16_t);
        for (size_t i = 0; i < count; ++i) {
            const int value = values[i];
            render.peak = std::max(render.peak, std::abs(value));
            render.sumOfSquares += static_cast<double>(value) * value;
        }
        if (keepAudio) {
            render.audio.insert(render.audio.end(), values, values + count);
        }
        render.frames += count / 2;
        if (render.frames > maxFrames) {
            render.error = "the module did not wrap within the time allowed";
            break;
        }
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return render;
}

int64_t firstFrameOfPosition(const XmRender& render, int position) {
    for (const XmPlayedRow& row : render.rows) {
        if (row.position == position) {
            return static_cast<int64_t>(row.startFrame);
        }
    }
    return -1;
}

std::vector<XmPlayedSync> playedSyncRows(const XmRender& render, std::span<const XmSyncCommand> commands,
                                         uint8_t parameter) {
    std::vector<XmPlayedSync> played;
    for (const XmPlayedRow& row : render.rows) {
        for (const XmSyncCommand& command : commands) {
            if (command.pattern == row.pattern && command.row == row.row && command.parameter == parameter) {
                played.push_back({row.position, row.row});
                break;
            }
        }
    }
    return played;
}

double peakDbfs(const XmRender& render) { return 20.0 * std::log10(std::max(render.peak, 1) / 32768.0); }

double rmsDbfs(const XmRender& render) {
    const double count = 2.0 * static_cast<double>(std::max<uint64_t>(render.frames, 1));
    return 10.0 * std::log10(std::max(render.sumOfSquares / count, 1e-12) / (32768.0 * 32768.0));
}
