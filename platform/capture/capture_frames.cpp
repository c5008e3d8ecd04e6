// The sink without ffmpeg: an indexed PNG per frame and the sound as a WAV
// file whose header is made true after every frame, so the file is right
// however the capture ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/capture/capture_sink.h"

namespace {

// Sound data starts at this offset: writeFrame writes each frame's sound at wavHeaderBytes +
// soundBytes, so sound never overlaps the header.
constexpr size_t wavHeaderBytes = 44;
// The WAV format counts in 32 bits; the RIFF size adds the header's 36.
constexpr uint64_t wavDataMax = 0xFFFFFFFFull - 36;

// State of the one open capture, shared by the three sink functions. wav is -1 when no capture is
// open, and writeFrame and finishFrames check for that. count is the number of the next PNG, and
// soundBytes is the data size written so far.
struct Frames {
    std::string folder;
    std::string wavPath;
    int wav = -1;
    uint64_t soundBytes = 0;
    uint64_t count = 0;
};

// startFrames replaces this whole, so each capture starts again at frame 0 with no sound.
Frames frames;

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Stores the low bytes of value, least significant first: 0x12345678 with 4 bytes becomes 78 56 34
// 12.
void putLittle(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

// A header for 16-bit stereo PCM holding dataBytes of sound.
std::array<uint8_t, wavHeaderBytes> wavHeader(uint32_t dataBytes) {
    std::array<uint8_t, wavHeaderBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the sound.
    putLittle(header.data() + 4, 36 + dataBytes, 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    putLittle(header.data() + 16, 16, 4);
    putLittle(header.data() + 20, 1, 2);  // PCM
    putLittle(header.data() + 22, 2, 2);  // stereo
    putLittle(header.data() + 24, captureSampleRate, 4);
    // Byte rate is sample rate × 2 channels × 2 bytes: 48000 × 4 = 192000 bytes per second. The 4
    // below is the block align for one stereo sample frame.
    putLittle(header.data() + 28, captureSampleRate * 4, 4);
    putLittle(header.data() + 32, 4, 2);
    putLittle(header.data() + 34, 16, 2);
    std::memcpy(header.data() + 36, "data", 4);
    putLittle(header.data() + 40, dataBytes, 4);
    return header;
}

// Uses pwrite at explicit offsets, so rewriting the header never moves where sound is appended.
// Short writes continue from where they stopped, and EINTR retries. Any other error returns false
// with errno still set for errnoText.
bool writeAt(int fd, const uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

std::string startFrames(const CaptureTarget& target) {
    frames = Frames{target.framesDir, target.wavPath};
    // A folder that already exists is accepted.
    if (mkdir(frames.folder.c_str(), 0777) != 0 && errno != EEXIST) {
        return errnoText("cannot make the folder " + frames.folder);
    }
    // O_TRUNC drops an older file's sound. O_CLOEXEC keeps the descriptor out of any program
    // started later.
    frames.wav = open(frames.wavPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (frames.wav < 0) {
        return errnoText("cannot write " + frames.wavPath);
    }
    // Written with zero sound, so a capture that ends before its first sound is already a valid,
    // empty WAV.
    const auto header = wavHeader(0);
    if (!writeAt(frames.wav, header.data(), header.size(), 0)) {
        return errnoText("writing " + frames.wavPath);
    }
    return {};
}

std::string writeFrame(const CaptureFrame& frame) {
    if (frames.wav < 0) {
        return "no capture is open";
    }
    char name[32];
    (void)std::snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(frames.count));
    // The PNG goes first, and count only advances once it is written, so a failed PNG leaves no
    // gap in the numbering.
    std::string failure = writeIndexedPng(frames.folder + name, nativeWidth, nativeHeight, frame.pixels, frame.dac);
    if (!failure.empty()) {
        return failure;
    }
    ++frames.count;
    const size_t bytes = frame.sound.size_bytes();
    // Checked before writing, so the file keeps whole frames only and the 32-bit sizes in the
    // header cannot wrap.
    if (frames.soundBytes + bytes > wavDataMax) {
        return "the sound has grown past what a WAV file can hold (4 GB); " + frames.wavPath + " ends before it";
    }
    const auto* sound = reinterpret_cast<const uint8_t*>(frame.sound.data());
    if (!writeAt(frames.wav, sound, bytes, static_cast<off_t>(wavHeaderBytes + frames.soundBytes))) {
        return errnoText("writing " + frames.wavPath);
    }
    frames.soundBytes += bytes;
    // The two sizes, so the file is complete after every frame.
    const auto header = wavHeader(static_cast<uint32_t>(frames.soundBytes));
    // Only the RIFF size at byte 4 and the data size at byte 40 depend on the length, so just
    // those 8 bytes are rewritten.
    if (!writeAt(frames.wav, header.data() + 4, 4, 4) || !writeAt(frames.wav, header.data() + 40, 4, 40)) {
        return errnoText("writing " + frames.wavPath);
    }
    return {};
}

std::string finishFrames() {
    if (frames.wav < 0) {
        return {};
    }
    // wav is cleared before close, so even a failed close leaves the capture closed: a second
    // finishFrames returns empty, and writeFrame reports no capture.
    const int wav = frames.wav;
    frames.wav = -1;
    if (close(wav) != 0) {
        return errnoText("writing " + frames.wavPath);
    }
    return {};
}

}  // namespace

// Initialized in the order start, write, finish. captureWrite calls start on the first frame and
// write on every frame, and captureClose calls finish.
const CaptureSink framesSink = {startFrames, writeFrame, finishFrames};
