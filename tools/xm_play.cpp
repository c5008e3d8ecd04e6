/*
 * Makes the copy of an XM file that libxmp plays, by handing a byte copy to scanXmSyncs together
 * with the sync table it fills, then renders such a copy with libxmp one tick at a time. Rendering
 * records each row as it starts, with the frame count reached before it, and accumulates the peak
 * and sum of squares. It keeps the audio as well when asked. The remaining functions only read an
 * XmRender: where an order position first starts, which played rows carry a given sync parameter
 * (looked up in the table by pattern and row), and the levels in dBFS.
 */
#include "tools/xm_play.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

XmPlayable playableXm(std::span<const uint8_t> file) {
    XmPlayable playable;
    playable.bytes.assign(file.begin(), file.end());
    // The scan works on the copy, so the caller's span is never touched, and bytes and syncs come
    // from the same pass.
    playable.scan = scanXmSyncs(playable.bytes, playable.syncs);
    return playable;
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
    // Each failure path frees exactly what was made before it: the module is released before the
    // context is freed.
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
        // Once libxmp wraps to the restart position, the tick just played belongs to the repeat,
        // so it is neither recorded nor counted.
        if (info.loop_count > 0) {
            break;
        }
        // Frame 0 also counts, so a row replayed at the same position and row number (a pattern
        // loop) still gets a new entry. At speed 6 only the first of its six ticks adds one.
        if (info.frame == 0 || info.pos != lastPosition || info.row != lastRow) {
            render.rows.push_back({info.pos, info.pattern, info.row, render.frames});
            lastPosition = info.pos;
            lastRow = info.row;
        }
        const auto* values = static_cast<const int16_t*>(info.buffer);
        // buffer_size is in bytes, and each frame holds two 16-bit values. At 48000 Hz and 125 BPM
        // a tick is 960 frames, 1920 values, 3840 bytes.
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
        // The check follows the tick, so frames may pass maxFrames by up to one tick before
        // stopping.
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

// Rows are in playing order, so the first match is the earliest start; -1 means the position never
// sounded before the wrap.
int64_t firstFrameOfPosition(const XmRender& render, int position) {
    for (const XmPlayedRow& row : render.rows) {
        if (row.position == position) {
            return static_cast<int64_t>(row.startFrame);
        }
    }
    return -1;
}

std::vector<XmPlayedSync> playedSyncRows(const XmRender& render, const XmSyncTable& syncs, uint8_t parameter) {
    std::vector<XmPlayedSync> played;
    for (const XmPlayedRow& row : render.rows) {
        // Counting is only tested for being non-zero, so a row with several matching commands
        // yields one entry, but a replayed row yields one per play.
        if (std::ranges::count(xmRowSyncs(syncs, row.pattern, row.row), parameter) > 0) {
            played.push_back({row.position, row.row});
        }
    }
    return played;
}

// The peak is floored at 1 so silence gives about -90.3 dBFS instead of the log of zero; a peak of
// 32768 gives 0.
double peakDbfs(const XmRender& render) { return 20.0 * std::log10(std::max(render.peak, 1) / 32768.0); }

double rmsDbfs(const XmRender& render) {
    // Two values per frame, and at least one frame, so the mean square is never divided by zero.
    const double count = 2.0 * static_cast<double>(std::max<uint64_t>(render.frames, 1));
    // The 1e-12 floor keeps silence finite, at about -210.3 dBFS.
    return 10.0 * std::log10(std::max(render.sumOfSquares / count, 1e-12) / (32768.0 * 32768.0));
}
