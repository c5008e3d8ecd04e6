// demo-capture: the whole show rendered on virtual time into a video file
// with sound, or single frames of either part as indexed PNG stills.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/run_sequence.h"
#include "platform/capture/capture.h"
#include "platform/capture/capture_still.h"
#include "platform/console.h"
#include "platform/program.h"

namespace {

constexpr const char* usage =
    "Usage:\n"
    "  demo-capture [--data DIR] [--out FILE] [--log FILE] [--lossless] [--seconds S]\n"
    "  demo-capture [--data DIR] --frames DIR --wav FILE [--log FILE] [--seconds S]\n"
    "  demo-capture [--data DIR] --still one --frame-count T --start S --png FILE\n"
    "  demo-capture [--data DIR] --still two --frame-count T --png FILE\n"
    "\n"
    "Renders the show, from the first frame of the disclaimer to the end of part two,\n"
    "on virtual time: every display frame (70.086 per second) becomes one video frame\n"
    "with exactly its share of the sound.\n"
    "\n"
    "  --data DIR        folder with intern2.xm and the four pictures (default: .)\n"
    "  --out FILE        the video (default demo.mp4, or demo.mkv with --lossless):\n"
    "                    H.264 and AAC, 1640x1248 (sharp pixels, 4:3 picture), through ffmpeg\n"
    "  --lossless        native 328x208 frames (picture and border) with FFV1 and FLAC in MKV\n"
    "  --frames DIR      an indexed PNG per frame into DIR, and with --wav FILE the sound\n"
    "                    as a WAV file; needs no ffmpeg\n"
    "  --seconds S       stop after S seconds of show (otherwise at the show's end,\n"
    "                    or after 30 minutes)\n"
    "  --log FILE        one CSV line per video frame: frame, frameCount, part,\n"
    "                    position, row, border\n"
    "  --still one|two   the frame part one (with --start S) or part two draws for\n"
    "                    frameCount T, as an 8-bit indexed PNG of 320x200 (--png FILE)\n"
    "  --help            this text\n";

[[noreturn]] void usageError(const std::string& message) {
    (void)std::fprintf(stderr, "demo-capture: %s\n\n%s", message.c_str(), usage);
    std::exit(2);
}

bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

uint32_t parseCount(const std::string& option, const std::string& text) {
    double value = 0;
    if (!parseNumber(text, value) || value < 0 || value > 4294967295.0 || value != std::floor(value)) {
        usageError(option + " takes a whole number from 0 to 4294967295");
    }
    return static_cast<uint32_t>(value);
}

// A path the user gave, made absolute before the capture moves into the
// data folder.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return path;
    }
    return std::string(buffer.data()) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir = ".";
    std::string outPath;
    std::string logPath;
    std::string framesDir;
    std::string wavPath;
    std::string still;
    std::string pngPath;
    bool lossless = false;
    double seconds = -1;
    bool haveFrameCount = false;
    bool haveStart = false;
    uint32_t stillFrameCount = 0;
    uint32_t stillStart = 0;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                usageError(option + " needs a value");
            }
            return arguments[++i];
        };
        if (option == "--help" || option == "-h") {
            (void)std::fputs(usage, stdout);
            return 0;
        } else if (option == "--data") {
            dataDir = value();
        } else if (option == "--out") {
            outPath = value();
        } else if (option == "--log") {
            logPath = value();
        } else if (option == "--frames") {
            framesDir = value();
        } else if (option == "--wav") {
            wavPath = value();
        } else if (option == "--lossless") {
            lossless = true;
        } else if (option == "--seconds") {
            if (!parseNumber(value(), seconds) || seconds <= 0 || seconds > 86400) {
                usageError("--seconds takes a number of seconds above 0");
            }
        } else if (option == "--still") {
            still = value();
            if (still != "one" && still != "two") {
                usageError("--still takes one or two");
            }
        } else if (option == "--frame-count") {
            stillFrameCount = parseCount(option, value());
            haveFrameCount = true;
        } else if (option == "--start") {
            stillStart = parseCount(option, value());
            haveStart = true;
        } else if (option == "--png") {
            pngPath = value();
        } else {
            usageError("unknown argument " + option);
        }
    }

    if (!still.empty()) {
        if (!haveFrameCount || pngPath.empty() || (still == "one") != haveStart) {
            usageError(still == "one" ? "--still one needs --frame-count, --start and --png"
                                      : "--still two needs --frame-count and --png (and no --start)");
        }
        pngPath = absolute(pngPath);
        if (chdir(dataDir.c_str()) != 0) {
            (void)std::fprintf(stderr, "demo-capture: cannot open the data folder %s: %s\n", dataDir.c_str(),
                               std::strerror(errno));
            return 1;
        }
        return still == "one" ? writePartOneStill(stillFrameCount, stillStart, pngPath)
                              : writePartTwoStill(stillFrameCount, pngPath);
    }

    CaptureTarget& target = captureSettings.target;
    if (!framesDir.empty() || !wavPath.empty()) {
        if (framesDir.empty() || wavPath.empty() || lossless || !outPath.empty()) {
            usageError("--frames and --wav go together, without --out or --lossless");
        }
        target.format = CaptureFormat::frames;
        target.framesDir = absolute(framesDir);
        target.wavPath = absolute(wavPath);
    } else {
        if (findOnPath("ffmpeg").empty()) {
            (void)std::fprintf(stderr,
                               "demo-capture: the ffmpeg program was not found on PATH, so no video file can be "
                               "made.\nInstall it (Debian: apt-get install ffmpeg), or write a PNG per frame and "
                               "the sound as WAV with --frames DIR --wav FILE.\n");
            return 1;
        }
        target.format = lossless ? CaptureFormat::lossless : CaptureFormat::mp4;
        target.outPath = absolute(outPath.empty() ? (lossless ? "demo.mkv" : "demo.mp4") : outPath);
    }
    constexpr double framesPerSecond = vgaRefreshMilliHz / 1000.0;
    if (seconds > 0) {
        captureSettings.maxFrames = static_cast<uint64_t>(std::llround(seconds * framesPerSecond));
        captureSettings.maxIsLimit = true;
    } else {
        captureSettings.maxFrames = static_cast<uint64_t>(30 * 60 * framesPerSecond);
    }
    if (captureSettings.maxFrames == 0) {
        captureSettings.maxFrames = 1;
    }
    captureSettings.progress = isatty(STDERR_FILENO) != 0;
    if (!logPath.empty()) {
        captureSettings.log = std::fopen(absolute(logPath).c_str(), "w");
        if (captureSettings.log == nullptr) {
            (void)std::fprintf(stderr, "demo-capture: cannot write %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 1;
        }
        (void)std::fputs("frame,frameCount,part,position,row,border\n", captureSettings.log);
    }
    if (chdir(dataDir.c_str()) != 0) {
        (void)std::fprintf(stderr, "demo-capture: cannot open the data folder %s: %s\n", dataDir.c_str(),
                           std::strerror(errno));
        return 1;
    }
    const std::string failure = captureOpen(target);
    if (!failure.empty()) {
        (void)std::fprintf(stderr, "demo-capture: %s\n", failure.c_str());
        return 1;
    }
    std::vector<char*> programArguments = {argv[0], nullptr};
    platformStart();
    endProgram(demoMain(1, programArguments.data()));
}
