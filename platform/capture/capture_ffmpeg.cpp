// The video sink: one ffmpeg process takes the picture on its standard input
// and the sound on descriptor 3 and writes the file the user named, so there
// is nothing to mux afterwards and nothing temporary. The renderer hands
// each frame to a writer thread through a few fixed slots; the writer turns
// palette indices into RGB and feeds both pipes frame by frame, sound first,
// so ffmpeg (which reads each input on its own) never waits for one pipe
// while the other is full. Threads only move bytes: the file is the same
// whatever the timing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/capture/capture_sink.h"

extern char** environ;

namespace {

constexpr size_t slotCount = 8;
constexpr size_t nativePixels = static_cast<size_t>(nativeWidth) * nativeHeight;

struct Slot {
    std::array<uint8_t, nativePixels> pixels;
    DacTable dac;
    std::array<int16_t, captureFrameSoundMax * 2> sound;
    size_t soundValues = 0;
};

struct Encoder {
    pid_t pid = -1;
    int video = -1;  // ffmpeg's standard input
    int sound = -1;  // ffmpeg's descriptor 3
    std::string outPath;
    std::thread writer;
    std::mutex lock;
    std::condition_variable changed;
    std::unique_ptr<std::array<Slot, slotCount>> slots;
    // Under lock: slots filled by the renderer and written out by the
    // writer since the start; the writer's failure; the end of the frames.
    uint64_t filled = 0;
    uint64_t written = 0;
    std::string failure;
    bool ending = false;
    std::vector<uint8_t> rgb;  // the writer's
};

Encoder encoder;

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errnoText("writing to ffmpeg");
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

// Palette indices to packed RGB: each pixel stores four bytes from a table
// and the next pixel overwrites the fourth.
void toRgb(std::span<const uint8_t> pixels, const DacTable& dac, std::span<uint8_t> rgb) {
    std::array<uint32_t, 256> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        const std::array<uint8_t, 4> bytes = {dacTo8Bit(dac[i].red), dacTo8Bit(dac[i].green), dacTo8Bit(dac[i].blue), 0};
        std::memcpy(&colours[i], bytes.data(), bytes.size());
    }
    const size_t count = pixels.size();
    uint8_t* out = rgb.data();
    for (size_t i = 0; i + 1 < count; ++i) {
        std::memcpy(out + 3 * i, &colours[pixels[i]], 4);
    }
    if (count > 0) {
        std::memcpy(out + 3 * (count - 1), &colours[pixels[count - 1]], 3);
    }
}

std::string writeSlot(const Slot& slot) {
    toRgb(slot.pixels, slot.dac, encoder.rgb);
    std::string failure = writeAll(encoder.sound, slot.sound.data(), slot.soundValues * sizeof(int16_t));
    if (failure.empty()) {
        failure = writeAll(encoder.video, encoder.rgb.data(), encoder.rgb.size());
    }
    return failure;
}

void writeFrames() {
    std::unique_lock guard(encoder.lock);
    for (;;) {
        encoder.changed.wait(guard, [] { return encoder.written < encoder.filled || encoder.ending; });
        if (encoder.written == encoder.filled) {
            return;
        }
        const Slot& slot = (*encoder.slots)[encoder.written % slotCount];
        guard.unlock();
        std::string failure = writeSlot(slot);
        guard.lock();
        ++encoder.written;
        encoder.changed.notify_all();
        if (!failure.empty()) {
            encoder.failure = std::move(failure);
            return;
        }
    }
}

std::vector<std::string> ffmpegArguments(const CaptureTarget& target) {
    const std::string frameRate = std::to_string(target.frameRateMilliHz) + "/1000";
    std::vector<std::string> arguments = {
        target.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", std::to_string(nativeWidth) + "x" + std::to_string(nativeHeight),
        "-framerate", frameRate, "-thread_queue_size", "64", "-i", "pipe:0",
        // The sound's format is given whole: ffmpeg need not read seconds
        // of it ahead before it takes the picture.
        "-f", "s16le", "-ar", std::to_string(captureSampleRate), "-ac", "2", "-probesize", "32",
        "-thread_queue_size", "64", "-i", "pipe:3",
        "-map", "0:v", "-map", "1:a"};
    if (target.format == CaptureFormat::lossless) {
        if (target.codec == LosslessCodec::ffv1) {
            arguments.insert(arguments.end(), {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0"});
        } else {
            arguments.insert(arguments.end(), {"-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0"});
        }
        arguments.insert(arguments.end(), {"-c:a", "flac", "-f", "matroska"});
    } else {
        arguments.insert(arguments.end(),
                         {"-vf", "scale=" + std::to_string(scaledWidth) + ":" + std::to_string(scaledHeight) +
                                     ":flags=neighbor,setsar=1",
                          "-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-tune", "animation",
                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
    }
    // The file protocol, named: ffmpeg reads nothing else into the path.
    arguments.push_back("file:" + target.outPath);
    return arguments;
}

// A pipe whose two ends are above the descriptors the child is given (0 to 3)
// and close when a program starts.
bool makePipe(std::array<int, 2>& ends) {
    std::array<int, 2> raw{};
    if (pipe2(raw.data(), O_CLOEXEC) != 0) {
        return false;
    }
    for (size_t i = 0; i < 2; ++i) {
        ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        close(raw[i]);
    }
    if (ends[0] < 0 || ends[1] < 0) {
        for (const int end : ends) {
            if (end >= 0) {
                close(end);
            }
        }
        return false;
    }
    return true;
}

// Starts ffmpeg in a process group of its own, so a Ctrl+C at the terminal
// reaches only this program, which then completes the file through ffmpeg.
std::string spawnFfmpeg(const CaptureTarget& target, int videoInput, int soundInput) {
    const std::vector<std::string> arguments = ffmpegArguments(target);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, videoInput, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, soundInput, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&defaults, signalNumber);
    }
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const int result = posix_spawn(&encoder.pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        encoder.pid = -1;
        return "cannot start " + target.ffmpeg + ": " + std::strerror(result);
    }
    return {};
}

std::string waitFfmpeg() {
    int status = 0;
    while (waitpid(encoder.pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return errnoText("waiting for ffmpeg");
        }
    }
    encoder.pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    return "ffmpeg failed to make " + encoder.outPath + " (see its messages above)";
}

std::string finishFfmpeg();

std::string startFfmpeg(const CaptureTarget& target) {
    encoder.outPath = target.outPath;
    std::array<int, 2> video{};
    std::array<int, 2> sound{};
    if (!makePipe(video)) {
        return errnoText("cannot make a pipe to ffmpeg");
    }
    if (!makePipe(sound)) {
        close(video[0]);
        close(video[1]);
        return errnoText("cannot make a pipe to ffmpeg");
    }
    // A larger pipe means fewer hand-overs between the two processes; the
    // default size works too.
    (void)fcntl(video[1], F_SETPIPE_SZ, 1 << 20);
    (void)fcntl(sound[1], F_SETPIPE_SZ, 1 << 20);
    std::string failure = spawnFfmpeg(target, video[0], sound[0]);
    close(video[0]);
    close(sound[0]);
    encoder.video = video[1];
    encoder.sound = sound[1];
    if (!failure.empty()) {
        (void)finishFfmpeg();
        return failure;
    }
    encoder.slots = std::make_unique<std::array<Slot, slotCount>>();
    encoder.rgb.assign(nativePixels * 3, 0);
    encoder.filled = 0;
    encoder.written = 0;
    encoder.failure.clear();
    encoder.ending = false;
    // The writer takes no signals: they go to the renderer, which stops.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    encoder.writer = std::thread(writeFrames);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return {};
}

std::string writeFfmpeg(const CaptureFrame& frame) {
    if (frame.pixels.size() != nativePixels || frame.sound.size() > captureFrameSoundMax * 2) {
        return "a frame of the wrong size was captured";
    }
    std::unique_lock guard(encoder.lock);
    encoder.changed.wait(guard, [] {
        return encoder.filled - encoder.written < slotCount || !encoder.failure.empty();
    });
    if (!encoder.failure.empty()) {
        return encoder.failure;
    }
    // The writer never reads this slot until it is counted as filled.
    Slot& slot = (*encoder.slots)[encoder.filled % slotCount];
    guard.unlock();
    std::copy(frame.pixels.begin(), frame.pixels.end(), slot.pixels.begin());
    slot.dac = frame.dac;
    std::copy(frame.sound.begin(), frame.sound.end(), slot.sound.begin());
    slot.soundValues = frame.sound.size();
    guard.lock();
    ++encoder.filled;
    encoder.changed.notify_all();
    return {};
}

// Lets the writer empty the slots, closes both pipes (ffmpeg then completes
// the file) and waits for ffmpeg.
std::string finishFfmpeg() {
    if (encoder.writer.joinable()) {
        {
            const std::lock_guard guard(encoder.lock);
            encoder.ending = true;
        }
        encoder.changed.notify_all();
        encoder.writer.join();
    }
    for (int* end : {&encoder.video, &encoder.sound}) {
        if (*end >= 0) {
            close(*end);
            *end = -1;
        }
    }
    std::string failure = encoder.failure;
    encoder.failure.clear();
    if (encoder.pid > 0) {
        std::string ended = waitFfmpeg();
        if (!ended.empty()) {
            failure = std::move(ended);
        }
    }
    encoder.slots.reset();
    return failure;
}

}  // namespace

const CaptureSink ffmpegSink = {startFfmpeg, writeFfmpeg, finishFfmpeg};
