// The two ways a capture leaves the program, behind one record of
// operations: ffmpeg (a video file with sound) and PNG frames with a WAV file.
#pragma once

#include <string>

#include "platform/capture/capture_output.h"

struct CaptureSink {
    // Creates the files or starts the encoder; called at the first frame.
    std::string (*start)(const CaptureTarget& target);
    std::string (*write)(const CaptureFrame& frame);
    // Completes what start began; safe after a failed start or write, and
    // twice. A message on failure, else empty.
    std::string (*finish)();
};

extern const CaptureSink ffmpegSink;
extern const CaptureSink framesSink;
