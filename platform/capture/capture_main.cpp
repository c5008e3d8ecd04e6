// demo-capture: the whole show rendered on virtual time into a video file
// with sound, or single frames of either part as indexed PNG stills.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "control/run_sequence.h"
#include "platform/capture/capture.h"
#include "platform/capture/capture_still.h"
#include "platform/console.h"
#include "platform/program.h"

namespace {

// vgaRefreshMilliHz is in thousandths of a hertz; dividing by 1000 gives the display frames per
// second that the usage text gives as 70.086.
constexpr double framesPerSecond = vgaRefreshMilliHz / 1000.0;
constexpr double secondsMax = 86400;
// Without --seconds, this only caps the run. maxIsLimit stays false then, so it is not a requested
// length.
constexpr double secondsDefault = 30 * 60;

// The sizes come from the frame constants, so the help text follows them.
std::string usage() {
    const std::string native = std::to_string(nativeWidth) + "x" + std::to_string(nativeHeight);
    const std::string scaled = std::to_string(scaledWidth) + "x" + std::to_string(scaledHeight);
    return "Usage:\n"
           "  demo-capture [--data DIR] [--out FILE] [--lossless [--ffv1]] [--log FILE] [--seconds S]\n"
           "  demo-capture [--data DIR] --frames DIR --wav FILE [--log FILE] [--seconds S]\n"
           "  demo-capture [--data DIR] --still one --frame-count T --start S --png FILE\n"
           "  demo-capture [--data DIR] --still two --frame-count T --png FILE\n"
           "\n"
           "Renders the show, from the first frame of the disclaimer to the end of part two,\n"
           "on virtual time: every display frame (70.086 per second) becomes one video frame\n"
           "with exactly its share of the sound. Ctrl+C (or SIGTERM, SIGHUP) stops it: the\n"
           "file then holds what was rendered, complete, and the program ends by that signal\n"
           "(asked again over a second later, while completing the file, it ends at once).\n"
           "\n"
           "  --data DIR        folder with intern2.xm and the four pictures (default: .)\n"
           "  --out FILE        the video (default demo.mp4, or demo.mkv with --lossless):\n"
           "                    H.264 and AAC in MP4, " + scaled + " (sharp pixels, 4:3 picture),\n"
           "                    through ffmpeg\n"
           "  --lossless        the native " + native + " frames (picture and border) in MKV: lossless\n"
           "                    H.264 in RGB (High 4:4:4) with FLAC sound\n"
           "  --ffv1            with --lossless: FFV1 instead of H.264, every frame a key frame\n"
           "                    (slower, about three times larger)\n"
           "  --frames DIR      an indexed PNG per frame into DIR, and with --wav FILE the sound\n"
           "                    as a WAV file; needs no ffmpeg\n"
           "  --seconds S       stop after S seconds of show, a decimal number above 0 and at\n"
           "                    most 86400 (otherwise at the show's end, or after 30 minutes)\n"
           "  --log FILE        one CSV line per video frame: frame, frameCount, part,\n"
           "                    position, row, border\n"
           "  --still one|two   the frame part one (with --start S) or part two draws for\n"
           "                    frameCount T, as an 8-bit indexed PNG of 320x200 (--png FILE);\n"
           "                    T and S are whole decimal numbers from 0 to 4294967295\n"
           "  --help            this text\n"
           "\n"
           "Exit codes: 0 done, 1 a failure (message above), 2 a usage error, 255 the music\n"
           "player failed; stopped by a signal: ended by that signal.\n";
}

// Exit code 2, as the usage text promises for usage errors.
[[noreturn]] void usageError(const std::string& message) {
    (void)std::fprintf(stderr, "demo-capture: %s\n\n%s", message.c_str(), usage().c_str());
    std::exit(2);
}

[[noreturn]] void fail(const std::string& message) {
    (void)std::fprintf(stderr, "demo-capture: %s\n", message.c_str());
    std::exit(1);
}

// What the options make: a video through ffmpeg, PNG frames with a WAV
// file, or one still.
enum Mode : unsigned { videoMode = 1, framesMode = 2, stillMode = 4 };

// modes is a bit set of Mode values: the option is accepted when the chosen mode's bit is in it.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    unsigned modes;  // the modes the option belongs to
};

// --help and -h are missing here because parseOptions handles them before looking in this table.
constexpr std::array optionRules = {
    OptionRule{"--data", true, videoMode | framesMode | stillMode},
    OptionRule{"--out", true, videoMode},
    OptionRule{"--lossless", false, videoMode},
    OptionRule{"--ffv1", false, videoMode},
    OptionRule{"--log", true, videoMode | framesMode},
    OptionRule{"--seconds", true, videoMode | framesMode},
    OptionRule{"--frames", true, framesMode},
    OptionRule{"--wav", true, framesMode},
    OptionRule{"--still", true, stillMode},
    OptionRule{"--frame-count", true, stillMode},
    OptionRule{"--start", true, stillMode},
    OptionRule{"--png", true, stillMode},
};

// The options given, each at most once, with their values ("" for a flag).
using Options = std::map<std::string_view, std::string>;

// The value is always the next argument taken as it stands, so "--out --lossless" names the output
// "--lossless". --help prints and exits only once the loop reaches it, so an unknown argument
// before it is reported first.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            (void)std::fputs(usage().c_str(), stdout);
            std::exit(0);
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : optionRules) {
            if (candidate.name == argument) {
                rule = &candidate;
            }
        }
        if (rule == nullptr) {
            usageError("unknown argument " + argument);
        }
        // The key is the rule's name, which views the table's literal rather than the argument, so
        // map keys do not depend on the argument strings.
        if (options.count(rule->name) != 0) {
            usageError(argument + " is given twice");
        }
        std::string value;
        if (rule->takesValue) {
            if (i + 1 >= arguments.size()) {
                usageError(argument + " needs a value");
            }
            value = arguments[++i];
        }
        // A flag is stored with an empty value, and only its presence matters.
        options[rule->name] = value;
    }
    return options;
}

// --still takes precedence: "--still one --frames x" is still mode, and checkCombination then
// refuses --frames.
Mode modeOf(const Options& options) {
    if (options.count("--still") != 0) {
        return stillMode;
    }
    // Either of the pair selects frames mode, so a missing partner is reported by checkCombination
    // instead of falling into video mode.
    if (options.count("--frames") != 0 || options.count("--wav") != 0) {
        return framesMode;
    }
    return videoMode;
}

// Options that do not go together are refused before anything is rendered.
void checkCombination(const Options& options, Mode mode) {
    // Each option given is tested against the mode's bit. The map is sorted by name, so the first
    // refused option in that order is the one reported.
    for (const auto& [name, value] : options) {
        unsigned modes = 0;
        for (const OptionRule& rule : optionRules) {
            if (rule.name == name) {
                modes = rule.modes;
            }
        }
        if ((modes & mode) != 0) {
            continue;
        }
        const std::string option(name);
        if (mode == stillMode) {
            usageError(option + " does not go with --still, which writes one picture");
        }
        if (mode == framesMode) {
            usageError(option + " does not go with --frames and --wav");
        }
        // Only video mode reaches here. The options without the video bit that can appear in video
        // mode are --frame-count, --start and --png, which belong to still mode only.
        usageError(option + " goes with --still only");
    }
    const auto has = [&](std::string_view name) { return options.count(name) != 0; };
    if (mode == framesMode && (!has("--frames") || !has("--wav"))) {
        usageError("--frames and --wav go together");
    }
    // Reached only in video mode, since --ffv1 is refused in the other modes above.
    if (has("--ffv1") && !has("--lossless")) {
        usageError("--ffv1 goes with --lossless");
    }
    if (mode == stillMode) {
        const std::string& part = options.at("--still");
        if (part != "one" && part != "two") {
            usageError("--still takes one or two");
        }
        // Part one needs --start and part two must not have it; comparing (part == "one") with
        // has("--start") catches both cases.
        if (!has("--frame-count") || !has("--png") || (part == "one") != has("--start")) {
            usageError(part == "one" ? "--still one needs --frame-count, --start and --png"
                                     : "--still two needs --frame-count and --png (and no --start)");
        }
    }
}

// An empty string is not a number.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole decimal number from 0 to 4294967295.
uint32_t parseWhole(std::string_view option, const std::string& text) {
    // Leading zeros are dropped before the length check, so "0000000000007" passes, and a string
    // of only zeros becomes "0".
    const size_t first = text.find_first_not_of('0');
    const std::string_view significant = first == std::string::npos ? "0" : std::string_view(text).substr(first);
    // allDigits runs first, so stoull only sees digits. The 10-digit limit comes before stoull, so
    // it cannot overflow. "4294967296" has 10 digits and is refused by its value.
    if (!allDigits(text) || significant.size() > 10 || std::stoull(std::string(significant)) > 4294967295ull) {
        usageError(std::string(option) + " takes a whole decimal number from 0 to 4294967295, not " + text);
    }
    return static_cast<uint32_t>(std::stoull(std::string(significant)));
}

// Seconds of show: digits with an optional decimal fraction, above 0 and at
// most a day.
double parseSeconds(const std::string& text) {
    // Both sides of the point must be non-empty digits: "30" and "2.5" pass, while ".5", "2.",
    // "-1", "1e3" and " 30" are refused. strtod only ever sees checked text.
    const size_t point = text.find('.');
    const bool decimal = point == std::string::npos
                             ? allDigits(text)
                             : allDigits(std::string_view(text).substr(0, point)) &&
                                   allDigits(std::string_view(text).substr(point + 1));
    const double value = decimal ? std::strtod(text.c_str(), nullptr) : 0;
    // This also refuses "0" and "0.0", and anything over a day, such as "86400.5".
    if (!decimal || !(value > 0 && value <= secondsMax)) {
        usageError("--seconds takes a decimal number of seconds above 0 and at most 86400 (a day), such as 30 "
                   "or 2.5, not " + text);
    }
    return value;
}

// A path the user gave, made absolute before the capture moves into the
// data folder.
std::string absolute(const std::string& path) {
    // An empty path stays empty, and an absolute one is kept as it is.
    if (path.empty() || path[0] == '/') {
        return path;
    }
    std::array<char, 4096> buffer{};
    // If the current folder cannot be read, the path stays relative and resolves inside the data
    // folder after chdir.
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return path;
    }
    return std::string(buffer.data()) + "/" + path;
}

// The absolute path is checked, but messages show the text the user typed.
void checkFile(const std::string& path, const std::string& shown) {
    if (const std::string failure = checkWritableFile(absolute(path), shown); !failure.empty()) {
        fail(failure);
    }
}

// Every user path is made absolute before this is called, since a relative one would afterwards
// resolve inside the data folder.
void enterDataFolder(const std::string& dataDir) {
    if (chdir(dataDir.c_str()) != 0) {
        fail("cannot open the data folder " + dataDir + ": " + std::strerror(errno));
    }
}

// The numbers and the PNG path are checked against the starting folder before moving into the data
// folder. The still writer's result is the exit code.
int runStill(const Options& options) {
    const uint32_t frameCount = parseWhole("--frame-count", options.at("--frame-count"));
    const bool partOne = options.at("--still") == "one";
    const uint32_t start = partOne ? parseWhole("--start", options.at("--start")) : 0;
    const std::string& png = options.at("--png");
    checkFile(png, png);
    const std::string pngPath = absolute(png);
    enterDataFolder(options.count("--data") != 0 ? options.at("--data") : ".");
    return partOne ? writePartOneStill(frameCount, start, pngPath) : writePartTwoStill(frameCount, pngPath);
}

// Where the capture goes; every path checked before anything renders.
CaptureTarget captureTarget(const Options& options, Mode mode) {
    CaptureTarget target;
    if (mode == framesMode) {
        target.format = CaptureFormat::frames;
        const std::string& folder = options.at("--frames");
        const std::string& wav = options.at("--wav");
        // The folder may not exist yet: a missing folder with a writable parent passes, and
        // startFrames makes it at the first frame.
        if (const std::string failure = checkWritableFolder(absolute(folder), folder); !failure.empty()) {
            fail(failure);
        }
        checkFile(wav, wav);
        target.framesDir = absolute(folder);
        target.wavPath = absolute(wav);
        return target;
    }
    // Found once, as an absolute path, before the program moves into the
    // data folder; that path is the one started.
    target.ffmpeg = findProgram("ffmpeg");
    if (target.ffmpeg.empty()) {
        fail("the ffmpeg program was not found on PATH, so no video file can be made.\n"
             "Install it (Debian: apt-get install ffmpeg), or write a PNG per frame and the sound as WAV with "
             "--frames DIR --wav FILE.");
    }
    const bool lossless = options.count("--lossless") != 0;
    target.format = lossless ? CaptureFormat::lossless : CaptureFormat::mp4;
    // Set in both video formats; only the lossless format uses the codec.
    target.codec = options.count("--ffv1") != 0 ? LosslessCodec::ffv1 : LosslessCodec::h264;
    // The default name follows the format: demo.mkv with --lossless, else demo.mp4.
    const std::string out = options.count("--out") != 0 ? options.at("--out") : lossless ? "demo.mkv" : "demo.mp4";
    checkFile(out, out);
    target.outPath = absolute(out);
    return target;
}

int runCapture(const Options& options, Mode mode) {
    // 0 stands for "no --seconds given".
    const double seconds = options.count("--seconds") != 0 ? parseSeconds(options.at("--seconds")) : 0;
    captureSettings.target = captureTarget(options, mode);
    captureSettings.maxIsLimit = seconds > 0;
    // --seconds 2.5 gives 2.5 × 70.086 = 175.2, rounded to 175 frames. The default gives 1800 ×
    // 70.086 = 126154.8, rounded to 126155. The max keeps a tiny value such as 0.001, which rounds
    // to 0, at one frame.
    captureSettings.maxFrames =
        std::max<uint64_t>(1, static_cast<uint64_t>(std::llround((seconds > 0 ? seconds : secondsDefault) *
                                                                  framesPerSecond)));
    // Progress is shown only when stderr is a terminal.
    captureSettings.progress = isatty(STDERR_FILENO) != 0;
    std::string logPath;
    if (options.count("--log") != 0) {
        // Checked before leaving the starting folder but opened after, so a data folder that
        // cannot be entered leaves no log file behind.
        checkFile(options.at("--log"), options.at("--log"));
        logPath = absolute(options.at("--log"));
    }
    enterDataFolder(options.count("--data") != 0 ? options.at("--data") : ".");
    if (!logPath.empty()) {
        // "e": ffmpeg does not inherit the log.
        captureSettings.log = std::fopen(logPath.c_str(), "we");
        if (captureSettings.log == nullptr) {
            fail("cannot write " + options.at("--log") + ": " + std::strerror(errno));
        }
        (void)std::fputs("frame,frameCount,part,position,row,border\n", captureSettings.log);
    }
    // Only records the target; the output is made at the first frame.
    captureOpen(captureSettings.target);
    // demoMain sees only a program name, with no user options, and the null entry ends the
    // argument list.
    std::array<char*, 2> programArguments = {const_cast<char*>("demo-capture"), nullptr};
    platformStart();
    endProgram(demoMain(1, programArguments.data()));
}

}  // namespace

// Parsing, mode choice and the combination checks all finish before any file is touched. Still
// mode returns the writer's exit code.
int main(int argc, char** argv) {
    const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    const Mode mode = modeOf(options);
    checkCombination(options, mode);
    return mode == stillMode ? runStill(options) : runCapture(options, mode);
}
