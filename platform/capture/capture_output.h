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
// The most sound one video frame carries, in stereo sample frames (a frame
// period at 48 kHz is 684 or 685).
inline constexpr size_t captureFrameSoundMax = 1024;

enum class CaptureFormat {
    mp4,       // H.264 and AAC, scaled to 4:3 with sharp pixels
    lossless,  // native frames, lossless H.264 (RGB) or FFV1, with FLAC in MKV
    frames,    // a PNG per frame and a WAV file, without ffmpeg
};

enum class LosslessCodec {
    h264,  // libx264rgb at qp 0: fast and small
    ffv1,  // FFV1: every frame a key frame, the archivists' format; slower, larger
};

struct CaptureTarget {
    CaptureFormat format = CaptureFormat::mp4;
    LosslessCodec codec = LosslessCodec::h264;  // lossless
    std::string ffmpeg;     // absolute path of the ffmpeg program (mp4 and lossless)
    std::string outPath;    // mp4 and lossless, absolute
    std::string framesDir;  // frames, absolute
    std::string wavPath;    // frames, absolute
    uint32_t frameRateMilliHz = vgaRefreshMilliHz;
};

// One display frame as it leaves: palette indices of the native frame, its
// colour table, and the sound of its frame period (interleaved stereo).
struct CaptureFrame {
    std::span<const uint8_t> pixels;
    const DacTable& dac;
    std::span<const int16_t> sound;
};

// Absolute path of the program on PATH (a regular, executable file), or
// empty when it is not there.
std::string findProgram(const std::string& name);

// Whether a file can be written at path (absolute): not a folder, in a folder
// that exists, writable. A message naming shownPath on failure, else empty.
std::string checkWritableFile(const std::string& path, const std::string& shownPath);
// Whether path (absolute) is a folder that exists or can be made.
std::string checkWritableFolder(const std::string& path, const std::string& shownPath);

// Remembers the target. Nothing is created or started until the first frame
// is written, so a run that fails before it leaves nothing behind.
void captureOpen(const CaptureTarget& target);
// Writes one frame; the first starts the output. A message on failure,
// else empty.
std::string captureWrite(const CaptureFrame& frame);
// Completes the output (sizes, trailers); afterwards it is playable. A
// message on failure, else empty. Safe to call when nothing was started and
// after a failed write.
std::string captureClose();

// SIGINT, SIGTERM and SIGHUP stop a capture: before the first frame the
// program ends at once by the signal (there is nothing to complete); later
// the signal is noted, and captureStopSignal() tells the frame loop to stop.
void captureCatchStopSignals();
// The stop signal received, or 0.
int captureStopSignal();
// Ends the process by the stop signal received, as if it had not been caught.
[[noreturn]] void captureEndBySignal(int signalNumber);

// An 8-bit indexed PNG with the table's colours, indices kept.
std::string writeIndexedPng(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                            const DacTable& dac);
