// Plays XM files with libxmp for the music tools and tests: makes the
// playable copy of a module as the demo's player does (its sync scanner
// zeroes the W commands, which libxmp would play as arpeggios) and renders a
// module once through, recording the rows it starts and the levels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/xm_sync.h"

// An XM file as libxmp gets it: every W command zeroed, and the W parameters
// of every row. scan is ok when the whole file could be walked.
struct XmPlayable {
    XmScanResult scan = XmScanResult::empty;
    std::vector<uint8_t> bytes;
    XmSyncTable syncs;
};

XmPlayable playableXm(std::span<const uint8_t> file);

struct XmPlayedRow {
    int position = 0;
    int pattern = 0;
    int row = 0;
    uint64_t startFrame = 0;  // audio frames rendered before the row began
};

struct XmRender {
    std::string error;               // empty on success
    std::vector<XmPlayedRow> rows;   // every row started, in order, up to the wrap
    uint64_t frames = 0;             // audio frames until the module wraps to its restart position
    int peak = 0;                    // largest magnitude of a 16-bit output value
    double sumOfSquares = 0.0;       // over both channels, in 16-bit units
    std::vector<int16_t> audio;      // interleaved stereo, when asked for
};

// Plays the module (W commands already zeroed) with libxmp's default mixing
// at the given rate, 16-bit stereo, one tick at a time, until it wraps to its
// restart position or maxFrames have been rendered (an error then).
XmRender renderXm(std::span<const uint8_t> playable, int rate, uint64_t maxFrames, bool keepAudio = false);

// The audio frame at which the given order position first starts, or -1.
int64_t firstFrameOfPosition(const XmRender& render, int position);

struct XmPlayedSync {
    int position = 0;
    int row = 0;
    bool operator==(const XmPlayedSync&) const = default;
};

// The (order position, row) of every played row that holds a W command with
// the given parameter, in playing order, once per row.
std::vector<XmPlayedSync> playedSyncRows(const XmRender& render, const XmSyncTable& syncs, uint8_t parameter);

// Level in dB relative to 16-bit full scale.
double peakDbfs(const XmRender& render);
double rmsDbfs(const XmRender& render);
