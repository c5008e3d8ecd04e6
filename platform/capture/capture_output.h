// Where a capture goes: a video file with sound through the ffmpeg program,
// or an indexed PNG per frame and a WAV file; plus single PNG stills.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/hardware.h"
#include "platform/native_frame.h"

// The MP4's frame: the native frame (picture and border band) scaled by 5
// across and 6 down, whole sharp pixels 1.2 times as tall as wide
// (1640x1248).
inline constexpr int scaledWidth = nativeWidth * 5;
inline constexpr int scaledHeight = nativeHeight * 6;

inline constexpr int captureSampleRate = 48000;

enum class CaptureFormat {
    mp4,       // H.264 and AAC, scaled to 4:3 with sharp pixels
    lossless,  // native frames with FFV1 and FLAC in MKV
    frames,    // a PNG per frame and a WAV file, without ffmpeg
};

struct CaptureTarget {
    CaptureFormat format = CaptureFormat::mp4;
    std::string outPath;    // mp4 and lossless
    std::string framesDir;  // frames
    std::string wavPath;    // frames
    uint32_t frameRateMilliHz = vgaRefreshMilliHz;
};

// Full path of the program on PATH, or empty when it is not there.
std::string findOnPath(const std::string& program);

// Opens the target. On failure the result is a message, else empty.
std::string captureOpen(const CaptureTarget& target);
// One native frame of palette indices, its colour table and the audio of
// its frame period (interleaved stereo). A message on failure, else empty.
std::string captureWrite(std::span<const uint8_t> nativeFrame, const DacTable& dac,
                         std::span<const int16_t> audio);
// Completes the output (mux, headers); afterwards it is playable. A message
// on failure, else empty. Safe to call when nothing is open.
std::string captureClose();
// Drops a partly written output after a failure.
void captureAbandon();

// An 8-bit indexed PNG with the table's colours, indices kept.
std::string writeIndexedPng(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                            const DacTable& dac);
