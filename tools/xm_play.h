// Plays XM files with libxmp for the music tools and tests: finds and
// removes the W (sync) commands, which libxmp would play as arpeggios, and
// renders a module once through, recording the rows it starts and the levels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct XmSyncCommand {
    int pattern = 0;
    int row = 0;
    int channel = 0;
    uint8_t parameter = 0;
};

// Lists the W commands (effect type 32) of every pattern, in pattern, row and
// channel order. Every read is bounded by the file and by each pattern's
// packed size. Returns false when the file is not an XM file this can walk.
bool findXmSyncCommands(std::span<const uint8_t> file, std::vector<XmSyncCommand>& commands);

// Sets the effect type and parameter of every W command to 0, in place.
// Returns false (and leaves the file as it was) when it cannot walk the file.
bool zeroXmSyncCommands(std::vector<uint8_t>& file);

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
std::vector<XmPlayedSync> playedSyncRows(const XmRender& render, std::span<const XmSyncCommand> commands,
                                         uint8_t parameter);

// Level in dB relative to 16-bit full scale.
double peakDbfs(const XmRender& render);
double rmsDbfs(const XmRender& render);
