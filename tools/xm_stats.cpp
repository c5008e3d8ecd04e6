// Plays an XM file once through with libxmp (W commands zeroed first, as the
// demo's player does) and prints what the show depends on: the order list,
// when an order position first sounds, the whole length, the output levels
// and where the W 0x42 commands fall.
//
//     xm_stats FILE [SPLIT_POSITION [OUTPUT.raw]]
//
// SPLIT_POSITION defaults to 6. OUTPUT.raw, when given, receives the render:
// 48000 Hz, 16-bit little-endian signed, stereo.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/xm_play.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        (void)std::fprintf(stderr, "usage: xm_stats FILE [SPLIT_POSITION [OUTPUT.raw]]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        (void)std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int split = argc >= 3 ? std::atoi(argv[2]) : 6;
    constexpr int rate = 48000;
    const XmPlayable playable = playableXm(file);
    if (playable.scan != XmScanResult::ok) {
        (void)std::fprintf(stderr, "%s: %s\n", argv[1], xmScanResultText(playable.scan));
        return 1;
    }
    const XmRender render = renderXm(playable.bytes, rate, uint64_t{rate} * 60 * 30, argc == 4);
    if (!render.error.empty()) {
        (void)std::fprintf(stderr, "%s\n", render.error.c_str());
        return 1;
    }
    const size_t length = static_cast<size_t>(file[64] | (file[65] << 8));
    std::printf("order list (%zu entries, restart %d):", length, file[66] | (file[67] << 8));
    for (size_t i = 0; i < length && 80 + i < file.size(); ++i) {
        std::printf(" %d", file[80 + i]);
    }
    const int64_t splitFrame = firstFrameOfPosition(render, split);
    std::printf("\npositions 0..%d: %.3f s (%lld frames at %d Hz)\n", split - 1,
                splitFrame < 0 ? -1.0 : static_cast<double>(splitFrame) / rate, static_cast<long long>(splitFrame),
                rate);
    std::printf("whole tune: %.3f s (%llu frames)\n", static_cast<double>(render.frames) / rate,
                static_cast<unsigned long long>(render.frames));
    std::printf("peak: %d (%.2f dBFS), RMS: %.2f dBFS\n", render.peak, peakDbfs(render), rmsDbfs(render));
    std::printf("W 0x42 (position,row):");
    for (const XmPlayedSync& sync : playedSyncRows(render, playable.syncs, 0x42)) {
        std::printf(" (%d,%d)", sync.position, sync.row);
    }
    std::printf("\n");
    if (argc == 4) {
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(render.audio.data()),
                  static_cast<std::streamsize>(render.audio.size() * sizeof(int16_t)));
        if (!out) {
            (void)std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
