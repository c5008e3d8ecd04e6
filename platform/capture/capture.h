// The capture platform: the run sequence and the show on virtual time, each
// display frame written as one video frame with exactly one frame period of
// sound. Its program starts with platformStart and ends with endProgram,
// which completes the output (a failing output turns a 0 into 1).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/capture/capture_output.h"

struct CaptureSettings {
    CaptureTarget target;
    uint64_t maxFrames = 0;     // the capture stops after this many video frames
    bool maxIsLimit = false;    // true when maxFrames comes from --seconds
    FILE* log = nullptr;        // one CSV line per video frame, or null
    bool progress = true;       // a progress line on standard error
};

extern CaptureSettings captureSettings;
