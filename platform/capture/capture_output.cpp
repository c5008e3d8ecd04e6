// The capture's output: the chosen sink started at the first frame, the
// stop signals, the checks of the paths the user names, and PNG pictures.
#include "platform/capture/capture_output.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/capture/capture_sink.h"

namespace {

struct Output {
    CaptureTarget target;
    const CaptureSink* sink = nullptr;
    bool started = false;
};

Output output;

// Set just before the first frame starts the output: from then on a stop
// signal lets the output complete instead of ending the program at once.
std::atomic<bool> outputStarted{false};
std::atomic<int> stopSignal{0};
std::atomic<int64_t> stopSignalNs{0};  // when the first stop signal came, on the monotonic clock
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free,
              "read in a signal handler");

// The same stop often comes twice at once (timeout signals the program and
// then its process group): a repeat within a second is that one stop.
constexpr int64_t repeatWindowNs = 1000000000;

int64_t monotonicNs() {
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void endNow(int signalNumber) {
    (void)std::signal(signalNumber, SIG_DFL);
    (void)std::raise(signalNumber);
}

void onStopSignal(int signalNumber) {
    if (!outputStarted.load()) {
        endNow(signalNumber);  // nothing to complete yet
        return;
    }
    if (stopSignal.load() == 0) {
        stopSignalNs.store(monotonicNs());
        stopSignal.store(signalNumber);
        return;
    }
    // Asked again while completing (an encoder that no longer reads): end now.
    if (monotonicNs() - stopSignalNs.load() > repeatWindowNs) {
        endNow(signalNumber);
    }
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a new entry can be made in the folder holding path.
std::string checkParent(const std::string& path, const std::string& shownPath) {
    const std::string parent = parentFolder(path);
    struct stat info {};
    if (stat(parent.c_str(), &info) != 0) {
        return errnoText("cannot write " + shownPath + ": its folder " + parent);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "cannot write " + shownPath + ": " + parent + " is not a folder";
    }
    if (access(parent.c_str(), W_OK | X_OK) != 0) {
        return errnoText("cannot write " + shownPath + ": its folder " + parent);
    }
    return {};
}

}  // namespace

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || name.empty() || name.find('/') != std::string::npos) {
        return {};
    }
    std::string here;
    if (std::array<char, 4096> buffer{}; getcwd(buffer.data(), buffer.size()) != nullptr) {
        here = buffer.data();
    }
    const std::string paths = path;
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) {
            end = paths.size();
        }
        // An empty entry is the current folder; relative folders are made
        // absolute here, while the current folder is the one they meant.
        const std::string folder = end > start ? paths.substr(start, end - start) : ".";
        std::string candidate;
        if (folder[0] != '/') {
            candidate = here.empty() ? std::string() : here + '/';
        }
        candidate.append(folder).append("/").append(name);
        struct stat info {};
        if (candidate[0] == '/' && stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string checkWritableFile(const std::string& path, const std::string& shownPath) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return "cannot write " + shownPath + ": it is a folder";
        }
        if (access(path.c_str(), W_OK) != 0) {
            return errnoText("cannot write " + shownPath);
        }
        return {};
    }
    if (errno != ENOENT && errno != ENOTDIR) {
        return errnoText("cannot write " + shownPath);
    }
    return checkParent(path, shownPath);
}

std::string checkWritableFolder(const std::string& path, const std::string& shownPath) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            return "cannot write into " + shownPath + ": it is not a folder";
        }
        if (access(path.c_str(), W_OK | X_OK) != 0) {
            return errnoText("cannot write into " + shownPath);
        }
        return {};
    }
    if (errno != ENOENT && errno != ENOTDIR) {
        return errnoText("cannot write into " + shownPath);
    }
    return checkParent(path, shownPath);
}

void captureOpen(const CaptureTarget& target) {
    output = Output{};
    output.target = target;
    output.sink = target.format == CaptureFormat::frames ? &framesSink : &ffmpegSink;
}

std::string captureWrite(const CaptureFrame& frame) {
    if (output.sink == nullptr) {
        return "no capture is open";
    }
    if (!output.started) {
        output.started = true;
        outputStarted.store(true);
        std::string failure = output.sink->start(output.target);
        if (!failure.empty()) {
            return failure;
        }
    }
    return output.sink->write(frame);
}

std::string captureClose() {
    if (!output.started) {
        return {};
    }
    output.started = false;
    return output.sink->finish();
}

void captureCatchStopSignals() {
    // A failed ffmpeg must come back as a write error, not end the capture.
    (void)std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        (void)sigaction(signalNumber, &action, nullptr);
    }
}

int captureStopSignal() {
    return stopSignal.load();
}

void captureEndBySignal(int signalNumber) {
    (void)std::fflush(nullptr);
    (void)std::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    (void)std::raise(signalNumber);
    // cppcheck-suppress unreachableCode ; raise returns when the signal cannot end the process
    std::_Exit(128 + signalNumber);
}

std::string writeIndexedPng(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                            const DacTable& dac) {
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return "picture size does not match its pixels";
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return errnoText("cannot write " + path);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        (void)std::fclose(file);
        return "cannot start libpng";
    }
    // libpng reports errors by longjmp; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        (void)std::fclose(file);
        return "libpng failed to write " + path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        colours[i] = {dacTo8Bit(dac[i].red), dacTo8Bit(dac[i].green), dacTo8Bit(dac[i].blue)};
    }
    png_set_PLTE(png, info, colours.data(), 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels.data() + static_cast<size_t>(y) * width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        return errnoText("writing " + path);
    }
    return {};
}
