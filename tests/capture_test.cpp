// demo-capture end to end, on short runs: options and paths refused before
// anything renders, captures stopped by signals, failures before and after
// the first frame, ffmpeg looked up once, the PNG + WAV sink, the MP4 and
// golden stills of both parts. The whole show is captured once, for the
// tests in capture_show_test.cpp.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "gif/gif_reader.h"
#include "platform/capture/capture_output.h"
#include "tests/support/capture_run.h"
#include "tests/support/test_pictures.h"
#include "tools/gif_write.h"

namespace {

// Both paths come from compile definitions; each test runs this program on this data folder unless
// it builds a folder of its own.
const std::string captureProgram = DEMO_CAPTURE_PATH;
const std::string dataDir = DEMO_DATA_DIR;

// The program comes first and --data second, then the options in the order given, so cases such as
// "--out is given twice" reach the program exactly as written.
std::vector<std::string> captureArguments(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {captureProgram, "--data", dataDir};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

// Only the folder's direct entries, not those of its subfolders. Tests compare this set with what
// a run may leave, so any stray file a run makes shows up as a failure.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Trailing newlines are dropped first, so "a\nb\n\n" gives "b"; output with no newline at all is
// returned whole.
std::string lastLine(const std::string& output) {
    std::string text = output;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const size_t newline = text.find_last_of('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Frames counted by decoding the picture, and seconds of sound.
struct VideoLength {
    // -1 in either field means ffprobe or ffmpeg failed, so a failed probe never matches an
    // expected count.
    long frames = -1;
    double soundSeconds = -1;
};

// Frames are counted by decoding the whole picture stream (-count_frames), not from the
// container's header. The sound is decoded to 16-bit stereo at 48 kHz, which is 4 bytes per sample
// frame; 192000 bytes give 1 second.
VideoLength videoLength(const fs::path& video) {
    VideoLength length;
    const ProgramResult frames = runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                             video.string()});
    EXPECT_EQ(frames.exitCode, 0) << frames.output;
    if (frames.exitCode == 0) {
        length.frames = std::stol(frames.output);
    }
    // The raw sound lies beside the video and is removed at once, so checks of the folder's
    // entries made afterwards never see it.
    const fs::path sound = video.string() + ".sound.raw";
    const ProgramResult decoded = runProgram({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-map", "0:a",
                                              "-f", "s16le", "-ac", "2", "-ar", "48000", sound.string()});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    if (decoded.exitCode == 0) {
        length.soundSeconds = static_cast<double>(fs::file_size(sound)) / 4.0 / 48000.0;
    }
    fs::remove(sound);
    return length;
}

// Little-endian: the loop starts at the highest byte and shifts each earlier byte in below it, so
// bytes 24 00 01 00 give 0x00010024. The caller keeps offset + 4 within the string.
uint32_t little32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
    }
    return value;
}

// A WAV file's header tells its true sizes, and its sound is that of the
// frames (684 or 685 sample frames each: 48000 / 70.086 is 684.87).
void expectTrueWav(const fs::path& wavPath, size_t frames) {
    const std::string wav = readFile(wavPath);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size at offset 4 counts everything after its own 8 bytes.
    EXPECT_EQ(little32(wav, 4), wav.size() - 8);
    // Offset 40 is the data chunk's size only in the 44-byte header with data right after fmt; a
    // file with extra chunks fails here.
    EXPECT_EQ(little32(wav, 40), wav.size() - 44);
    // 4 bytes per sample frame: two channels of 16 bits.
    const size_t sampleFrames = (wav.size() - 44) / 4;
    // For 35 frames the sound must hold between 23940 and 23975 sample frames.
    EXPECT_GE(sampleFrames, frames * 684);
    EXPECT_LE(sampleFrames, frames * 685);
}

// Each case must exit with its code, print its message and the usage text, and never print
// "Initializing", which would mean the show had started. --help exits 0 yet still prints the
// usage.
TEST(CaptureArguments, RefusedBeforeAnythingRenders) {
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        std::string message;
    };
    const TemporaryFolder folder("capture-arguments");
    const std::string png = (folder.path / "a.png").string();
    const std::string out = (folder.path / "a.mp4").string();
    const std::string log = (folder.path / "a.csv").string();
    // --seconds takes only a plain decimal above 0 and at most 86400: hex, "inf", a trailing dot
    // and a leading space are all refused. --frame-count must fit in 32 bits unsigned, so
    // 4294967296 and -1 fail alike.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "86400"},
        {{"--help"}, 0, "from 0 to 4294967295"},
        {{"--bogus"}, 2, "unknown argument --bogus"},
        {{"--out"}, 2, "--out needs a value"},
        {{"--out", out, "--out", out}, 2, "--out is given twice"},
        {{"--seconds", "1e9", "--out", out}, 2, "at most 86400"},
        {{"--seconds", "86400.5", "--out", out}, 2, "at most 86400"},
        {{"--seconds", "0x10", "--out", out}, 2, "a decimal number"},
        {{"--seconds", "-3", "--out", out}, 2, "above 0"},
        {{"--seconds", "0", "--out", out}, 2, "above 0"},
        {{"--seconds", "inf", "--out", out}, 2, "a decimal number"},
        {{"--seconds", "2.", "--out", out}, 2, "a decimal number"},
        {{"--seconds", " 5", "--out", out}, 2, "a decimal number"},
        {{"--still", "three", "--frame-count", "5", "--png", png}, 2, "--still takes one or two"},
        {{"--still", "one", "--frame-count", "5", "--png", png}, 2, "--still one needs --frame-count, --start"},
        {{"--still", "two", "--frame-count", "5", "--start", "1", "--png", png}, 2, "--still two needs"},
        {{"--still", "two", "--frame-count", "0x10", "--png", png}, 2, "from 0 to 4294967295"},
        {{"--still", "two", "--frame-count", "4294967296", "--png", png}, 2, "from 0 to 4294967295"},
        {{"--still", "two", "--frame-count", "-1", "--png", png}, 2, "from 0 to 4294967295"},
        {{"--still", "two", "--frame-count", "1", "--png", png, "--out", out}, 2, "--out does not go with --still"},
        {{"--still", "two", "--frame-count", "1", "--png", png, "--log", log}, 2, "--log does not go with --still"},
        {{"--still", "two", "--frame-count", "1", "--png", png, "--seconds", "1"}, 2, "--seconds does not go with"},
        {{"--still", "two", "--frame-count", "1", "--png", png, "--lossless"}, 2, "--lossless does not go with"},
        {{"--png", png, "--out", out}, 2, "--png goes with --still only"},
        {{"--frame-count", "5", "--out", out}, 2, "--frame-count goes with --still only"},
        {{"--start", "5", "--out", out}, 2, "--start goes with --still only"},
        {{"--frames", folder.path.string()}, 2, "--frames and --wav go together"},
        {{"--wav", out}, 2, "--frames and --wav go together"},
        {{"--frames", folder.path.string(), "--wav", out, "--out", out}, 2, "--out does not go with --frames"},
        {{"--frames", folder.path.string(), "--wav", out, "--lossless"}, 2, "--lossless does not go with --frames"},
        {{"--ffv1", "--out", out}, 2, "--ffv1 goes with --lossless"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runProgram(captureArguments(c.options));
        // The options joined by spaces label a failing case in the test's output.
        std::string shown;
        for (const std::string& option : c.options) {
            shown += option + " ";
        }
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << shown << "\n" << result.output;
        EXPECT_NE(result.output.find("Usage:"), std::string::npos) << shown;
        EXPECT_EQ(result.output.find("Initializing"), std::string::npos) << shown << ": the show was started";
    }
    // Not even the a.png, a.mp4 or a.csv the cases name may appear: refusal comes before any file
    // is opened.
    EXPECT_TRUE(entries(folder.path).empty()) << "a refused run wrote a file";
}

// Path problems exit with 1, unlike argument errors, which exit with 2; the message names the path
// and why it cannot be written.
TEST(CaptureArguments, OutputPathsCheckedBeforeAnythingRenders) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const TemporaryFolder folder("capture-paths");
    const std::string here = folder.path.string();
    const std::string missing = here + "/missing/show.mkv";
    const std::string plainFile = here + "/plain";
    fs::create_directories(folder.path / "locked");
    // Read and enter only: the owner cannot create files inside, which the superuser case below
    // relies on.
    fs::permissions(folder.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    { std::FILE* file = std::fopen(plainFile.c_str(), "w"); ASSERT_NE(file, nullptr); (void)std::fclose(file); }
    // A path running through a plain file, a missing parent and a folder given as a file are each
    // told apart by their message.
    std::vector<Case> cases = {
        {{"--lossless", "--out", here}, "cannot write " + here + ": it is a folder"},
        {{"--out", missing}, "cannot write " + missing},
        {{"--out", plainFile + "/show.mp4"}, plainFile + " is not a folder"},
        {{"--out", here + "/show.mp4", "--log", here}, "cannot write " + here + ": it is a folder"},
        {{"--out", here + "/show.mp4", "--log", missing}, "cannot write " + missing},
        {{"--frames", plainFile, "--wav", here + "/a.wav"}, "cannot write into " + plainFile + ": it is not a folder"},
        {{"--frames", here + "/f", "--wav", here}, "cannot write " + here + ": it is a folder"},
        {{"--still", "two", "--frame-count", "1", "--png", here}, "cannot write " + here + ": it is a folder"},
        {{"--still", "two", "--frame-count", "1", "--png", missing}, "cannot write " + missing},
    };
    // Permissions do not hold back the superuser.
    if (geteuid() != 0) {
        // Only for an ordinary user, since root writes into the locked folder all the same.
        cases.push_back({{"--out", here + "/locked/show.mp4"}, "cannot write " + here + "/locked/show.mp4"});
    }
    for (const Case& c : cases) {
        const ProgramResult result = runProgram(captureArguments(c.options));
        // options[1] is the first option's value in most cases, enough to tell them apart.
        EXPECT_EQ(result.exitCode, 1) << c.options[1] << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Initializing"), std::string::npos) << c.options[1] << ": the show was started";
    }
    // Only the two entries the test made remain: no partial output appears at any refused path.
    EXPECT_EQ(entries(folder.path), (std::set<std::string>{"locked", "plain"})) << "nothing is made beside --out";
    // A missing data folder is also caught before the show starts, with exit 1 and its own
    // message.
    const ProgramResult noData = runProgram({captureProgram, "--data", here + "/none", "--out", here + "/x.mp4"});
    EXPECT_EQ(noData.exitCode, 1);
    EXPECT_NE(noData.output.find("cannot open the data folder " + here + "/none"), std::string::npos);
}

// Each video format with its codecs and frame size; the two lossless codecs
// decode to the same pictures. ffmpeg writes where it is told, /dev/null
// included, and nothing else.
TEST(CaptureOutput, EachFormatHasItsCodecsAndSize) {
    struct Case {
        std::vector<std::string> options;
        std::string name;
        std::string streams;  // codec, width, height, pixel format; then the sound's codec
        double soundSlack;    // seconds the sound may differ from the picture
    };
    // Both lossless formats keep the native size; only the default MP4 is scaled and turned to
    // yuv420p.
    const std::string native = std::to_string(nativeWidth) + "," + std::to_string(nativeHeight);
    // The sound may differ by one frame, 1/70.086 s, except in the MP4, where AAC's priming adds
    // more.
    const std::vector<Case> cases = {
        {{}, "short.mp4", "h264," + std::to_string(scaledWidth) + "," + std::to_string(scaledHeight) + ",yuv420p\naac\n",
         0.03},  // AAC adds its priming
        {{"--lossless"}, "short.mkv", "h264," + native + ",gbrp\nflac\n", 1 / 70.086},
        {{"--lossless", "--ffv1"}, "ffv1.mkv", "ffv1," + native + ",bgr0\nflac\n", 1 / 70.086},
    };
    const TemporaryFolder folder("capture-formats");
    for (const Case& c : cases) {
        const fs::path video = folder.path / c.name;
        std::vector<std::string> options = c.options;
        // 1 second gives 70 frames at 70.086 per second, so the sound should last 70/70.086, about
        // 0.9988 s.
        options.insert(options.end(), {"--out", video.string(), "--seconds", "1"});
        const ProgramResult result = runProgram(captureArguments(options));
        ASSERT_EQ(result.exitCode, 0) << c.name << "\n" << result.output;
        const ProgramResult streams = runProgram({"ffprobe", "-v", "error", "-show_entries",
                                                  "stream=codec_name,width,height,pix_fmt", "-of", "csv=p=0",
                                                  video.string()});
        // ffprobe prints one line per stream, the picture's first and the sound's after it, so
        // this also proves there are exactly two streams.
        EXPECT_EQ(streams.output, c.streams) << c.name;
        const VideoLength length = videoLength(video);
        EXPECT_EQ(length.frames, 70) << c.name;
        EXPECT_NEAR(length.soundSeconds, 70 / 70.086, c.soundSlack) << c.name;
    }
    // The decoded pictures of all frames as rgb24, hashed by ffmpeg's md5 muxer into a single
    // "MD5=" line.
    const auto picture = [&](const char* name) {
        return runProgram({"ffmpeg", "-v", "error", "-i", (folder.path / name).string(), "-map", "0:v", "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "-f", "md5", "-"})
            .output;
    };
    const std::string h264 = picture("short.mkv");
    // The prefix check keeps two failed decodes, both printing nothing, from passing as equal.
    EXPECT_EQ(h264.rfind("MD5=", 0), 0u) << h264;
    // Equal hashes mean the h264 and FFV1 captures decode to the same pixels.
    EXPECT_EQ(h264, picture("ffv1.mkv"));
    // Exactly the three videos remain: the raw sound of each videoLength call is gone and nothing
    // else was written.
    EXPECT_EQ(entries(folder.path), (std::set<std::string>{"ffv1.mkv", "short.mkv", "short.mp4"}));
    // /dev/null as --out is accepted and the run succeeds.
    const ProgramResult devNull = runProgram(captureArguments({"--out", "/dev/null", "--seconds", "0.5"}));
    EXPECT_EQ(devNull.exitCode, 0) << devNull.output;
}

// ffmpeg is found once, as an absolute path, before the capture moves into
// the data folder: a relative folder on PATH still leads to it.
TEST(CaptureOutput, FfmpegFoundThroughARelativeFolderOnPath) {
    const TemporaryFolder folder("capture-path-lookup");
    std::string ffmpeg;
    const char* pathVariable = std::getenv("PATH");
    const std::string path = pathVariable != nullptr ? pathVariable : "";
    // PATH is split on ':'; end is clamped to the string's size when no ':' follows, and start <=
    // size visits a trailing empty entry as well. The first executable found wins and is made
    // absolute, so the link below does not hang on the test's own working folder.
    for (size_t start = 0; start <= path.size() && ffmpeg.empty();) {
        const size_t end = std::min(path.find(':', start), path.size());
        const fs::path candidate = fs::path(path.substr(start, end - start)) / "ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) {
            ffmpeg = fs::absolute(candidate).string();
        }
        start = end + 1;
    }
    ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg is not on PATH";
    fs::create_directories(folder.path / "tools");
    // The link is the only ffmpeg reachable through PATH=tools, which is relative to the folder
    // env -C switches to.
    fs::create_symlink(ffmpeg, folder.path / "tools" / "ffmpeg");
    const fs::path video = folder.path / "short.mkv";
    // env -C starts the program in the temporary folder, so it finds ffmpeg only if it looks up
    // tools/ffmpeg before moving into the data folder.
    const ProgramResult result = runProgram({"/usr/bin/env", "-C", folder.path.string(), "PATH=tools", captureProgram,
                                             "--data", dataDir, "--lossless", "--out", video.string(), "--seconds",
                                             "0.2"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // 0.2 s at 70.086 frames per second is 14 frames.
    EXPECT_EQ(videoLength(video).frames, 14);
}

// A failure before the first frame starts nothing and leaves nothing, and
// the program's own message is the last line; after it, the file holds the
// frames shown until then.
TEST(CaptureFailures, TheProgramsMessageIsTheLastLine) {
    struct Case {
        std::string brokenFile;
        int exitCode;
        std::string lastLine;
        long frames;  // in the file; -1: no file
    };
    // A cut module fails before any frame, with exit 255 and no file. A cut bg.gif fails when part
    // one starts, after the 141 disclaimer frames have been written.
    const std::vector<Case> cases = {
        {"intern2.xm", 255, "MIDAS error: Cannot load intern2.xm", -1},
        {"bg.gif", 1, "Kan inte l\xC3\xA4sa bg.gif", 141},
    };
    for (const Case& c : cases) {
        const TemporaryFolder folder("capture-failure");
        const fs::path data = folder.path / "data";
        fs::create_directories(data);
        // Each data file is linked to the real one, except the broken one, which gets only its
        // first 100 bytes.
        for (const char* name : {"intern2.xm", "klumm2.gif", "bg.gif", "plobak.gif", "plo1.gif"}) {
            if (name == c.brokenFile) {
                const std::string whole = readFile(fs::path(dataDir) / name);
                std::FILE* file = std::fopen((data / name).c_str(), "wb");
                ASSERT_NE(file, nullptr);
                (void)std::fwrite(whole.data(), 1, 100, file);  // cut short
                (void)std::fclose(file);
            } else {
                fs::create_symlink(fs::path(dataDir) / name, data / name);
            }
        }
        const fs::path video = folder.path / "show.mkv";
        const ProgramResult result = runProgram(
            {captureProgram, "--data", data.string(), "--lossless", "--out", video.string()});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        // rfind(x, 0) == 0 is a prefix test: the last line starts with the expected message.
        EXPECT_EQ(lastLine(result.output).rfind(c.lastLine, 0), 0u) << result.output;
        // ffmpeg is never named: the program's own failure is what gets reported, not the
        // encoder's.
        EXPECT_EQ(result.output.find("ffmpeg"), std::string::npos) << result.output;
        if (c.frames < 0) {
            // With no file the folder holds only data: the failure came before ffmpeg was started.
            EXPECT_EQ(entries(folder.path), std::set<std::string>{"data"});
        } else {
            EXPECT_EQ(videoLength(video).frames, c.frames);
            EXPECT_EQ(entries(folder.path), (std::set<std::string>{"data", "show.mkv"}));
        }
    }
}

// An encoder that fails in the middle: the writer thread's failure reaches
// the renderer, which stops; ffmpeg's own message comes first and the
// capture's is the last line.
TEST(CaptureFailures, AnEncoderThatFailsMidwayIsReportedLast) {
    const TemporaryFolder folder("capture-encoder-fails");
    fs::create_directories(folder.path / "tools");
    const fs::path fake = folder.path / "tools" / "ffmpeg";
    {
        std::FILE* file = std::fopen(fake.c_str(), "w");
        ASSERT_NE(file, nullptr);
        (void)std::fputs("#!/bin/sh\nhead -c 3000000 > /dev/null\necho 'encoder: out of space' >&2\nexit 3\n", file);
        (void)std::fclose(file);
    }
    fs::permissions(fake, fs::perms::owner_all);
    const fs::path outputFile = folder.path / "output";
    const pid_t pid =
        startProgram({"/usr/bin/env", "PATH=" + (folder.path / "tools").string() + ":/usr/bin:/bin", captureProgram,
                      "--data", dataDir, "--lossless", "--out", (folder.path / "show.mkv").string()},
                     outputFile, true);
    ASSERT_GT(pid, 0);
    // result.hung is set when the program still runs at the time limit; the assertion below then
    // stops the test.
    const ProgramResult result = waitForProgram(pid, outputFile, std::chrono::minutes(2));
    ASSERT_FALSE(result.hung) << "still running two minutes on";
    // The capture exits with 1, not with the encoder's 3.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const size_t encoderMessage = result.output.find("encoder: out of space");
    EXPECT_NE(encoderMessage, std::string::npos) << result.output;
    // The last line names the file ffmpeg failed to make and points back at its messages, which
    // come earlier in the output.
    EXPECT_EQ(lastLine(result.output), "demo-capture: ffmpeg failed to make " + (folder.path / "show.mkv").string() +
                                           " (see its messages above)");
}

// A capture stopped by a signal leaves a complete file at the name asked for,
// holding every frame rendered, and nothing else; the program then ends by
// that signal.
TEST(CaptureInterrupted, StoppedCapturesLeaveCompleteFiles) {
    enum class Sent {
        toProgram,
        toGroup,  // as Ctrl+C at a terminal reaches the whole foreground job
        twice,    // to the program, then at once to its group, as timeout does
    };
    struct Case {
        int signal;
        Sent sent;
        bool frames;  // the PNG + WAV sink instead of ffmpeg
    };
    // Each signal is tried once on the video sink; the double signal is also tried on the PNG +
    // WAV sink.
    const std::vector<Case> cases = {
        {SIGINT, Sent::toGroup, false},
        {SIGTERM, Sent::toProgram, false},
        {SIGHUP, Sent::toProgram, false},
        {SIGTERM, Sent::twice, false},
        {SIGTERM, Sent::twice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + " sent " + std::to_string(static_cast<int>(c.sent)) +
                     (c.frames ? " frames" : " video"));
        const TemporaryFolder folder("capture-interrupted");
        const fs::path log = folder.path / "log.csv";
        std::vector<std::string> options = {"--log", log.string()};
        if (c.frames) {
            options.insert(options.end(), {"--frames", (folder.path / "frames").string(), "--wav",
                                           (folder.path / "sound.wav").string()});
        } else {
            options.insert(options.end(), {"--lossless", "--out", (folder.path / "show.mkv").string()});
        }
        // The program's output goes beside the folder, not into it, so the check of the folder's
        // entries sees only what the capture wrote.
        const fs::path outputFile = folder.path.parent_path() / (folder.path.filename().string() + ".output");
        // The third argument is true whenever the test later signals the process group through
        // -pid.
        const pid_t pid = startProgram(captureArguments(options), outputFile, c.sent != Sent::toProgram);
        ASSERT_GT(pid, 0);
        // Stop it once its log shows a few hundred frames.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        const auto logSize = [&] {
            std::error_code missing;
            const uintmax_t size = fs::file_size(log, missing);
            return missing ? 0 : size;
        };
        // It waits until the log holds 16384 bytes, the program has died (kill with signal 0
        // fails), or five minutes pass.
        while (logSize() < 16384 && std::chrono::steady_clock::now() < deadline && kill(pid, 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A negative pid sends the signal to the whole process group.
        ASSERT_EQ(kill(c.sent == Sent::toGroup ? -pid : pid, c.signal), 0);
        if (c.sent == Sent::twice) {
            // A moment apart, so that the two are not merged into one while
            // the first waits to be delivered.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_EQ(kill(-pid, c.signal), 0);
        }
        const ProgramResult result = waitForProgram(pid, outputFile, std::chrono::minutes(2));
        ASSERT_FALSE(result.hung) << "still running two minutes after the signal";
        // The program must end by the very signal, not by a normal exit code.
        EXPECT_EQ(result.signal, c.signal) << result.output;
        EXPECT_NE(result.output.find("stopped by signal"), std::string::npos) << result.output;
        const size_t frames = readLog(log).size();
        // More than 300 frames proves the wait above worked; fewer than 8000 proves the signal,
        // not the show's end, stopped it.
        EXPECT_GT(frames, 300u);
        EXPECT_LT(frames, 8000u) << "the capture ran to its end before the signal";
        if (c.frames) {
            EXPECT_EQ(entries(folder.path), (std::set<std::string>{"frames", "log.csv", "sound.wav"}));
            size_t pictures = 0;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder.path / "frames")) {
                pictures += entry.path().extension() == ".png" ? 1 : 0;
            }
            // One PNG per logged frame: no frame rendered is lost and none is written twice.
            EXPECT_EQ(pictures, frames);
            expectTrueWav(folder.path / "sound.wav", frames);
        } else {
            EXPECT_EQ(entries(folder.path), (std::set<std::string>{"log.csv", "show.mkv"}));
            const VideoLength length = videoLength(folder.path / "show.mkv");
            EXPECT_EQ(length.frames, static_cast<long>(frames));
            // The sound matches the picture to within one frame of 1/70.086 s.
            EXPECT_NEAR(length.soundSeconds, static_cast<double>(frames) / 70.086, 1.0 / 70.086);
        }
    }
}

TEST(CaptureFrames, FramesAndWavWithoutFfmpeg) {
    const TemporaryFolder folder("capture-frames");
    // No ffmpeg on PATH: the video needs it, frames and WAV do not.
    const ProgramResult noFfmpeg = runProgram({"/usr/bin/env", "PATH=/nonexistent", captureProgram, "--data", dataDir});
    EXPECT_EQ(noFfmpeg.exitCode, 1);
    EXPECT_NE(noFfmpeg.output.find("ffmpeg"), std::string::npos);
    EXPECT_NE(noFfmpeg.output.find("--frames DIR --wav FILE"), std::string::npos);
    const ProgramResult frames = runProgram({"/usr/bin/env", "PATH=/nonexistent", captureProgram, "--data", dataDir,
                                             "--seconds", "0.5", "--frames", (folder.path / "frames").string(),
                                             "--wav", (folder.path / "sound.wav").string()});
    ASSERT_EQ(frames.exitCode, 0) << frames.output;
    // 0.5 s is 35 frames.
    IndexedPicture picture;
    // Frames are numbered from 000000, so the 35th and last is frame000034.
    ASSERT_TRUE(readPng(folder.path / "frames" / "frame000034.png", picture));
    EXPECT_EQ(picture.colourType, 3);  // PNG_COLOR_TYPE_PALETTE
    EXPECT_EQ(picture.bitDepth, 8);
    EXPECT_EQ(picture.width, nativeWidth);
    EXPECT_EQ(picture.height, nativeHeight);
    EXPECT_FALSE(fs::exists(folder.path / "frames" / "frame000035.png"));
    expectTrueWav(folder.path / "sound.wav", 35);
    // 35 * 48000 * 1000 / 70086 is 23970 sample frames after integer division, 95880 bytes of
    // data; the product, 1680000000, still fits in an int.
    EXPECT_EQ(readFile(folder.path / "sound.wav").size() - 44, static_cast<size_t>(35 * 48000 * 1000 / 70086) * 4);
}

// A hash of what an 8-bit indexed PNG shows: its palette and indices.
uint64_t pngHash(const fs::path& path, int& width, int& height) {
    IndexedPicture picture;
    // An unreadable file hashes to 0 and leaves width and height as the caller set them.
    if (!readPng(path, picture)) {
        return 0;
    }
    EXPECT_EQ(picture.colourType, 3);  // PNG_COLOR_TYPE_PALETTE
    EXPECT_EQ(picture.bitDepth, 8);
    width = picture.width;
    height = picture.height;
    // The 64-bit FNV-1a offset basis and prime; the palette is hashed before the indices, and the
    // size is not hashed.
    uint64_t hash = 14695981039346656037ull;
    for (const std::vector<uint8_t>* bytes : {&picture.palette, &picture.pixels}) {
        for (uint8_t byte : *bytes) {
            hash = (hash ^ byte) * 1099511628211ull;
        }
    }
    return hash;
}

// Part one's frame for frameCount t, begun at startFrame, the plain way: the
// backdrop window, then each line through drawTexturedLine. Its colours as
// 8-bit red, green, blue.
std::vector<uint8_t> partOneReferenceFrame(uint32_t t, uint32_t startFrame, std::array<uint8_t, 768>& colours) {
    // The wave table must be built before waveTable is read below.
    buildWaveTable();
    std::vector<uint8_t> sprite(spriteBytes, 0);
    // The backdrop starts filled with backdropFill, so rows the GIF does not cover hold that
    // value; load failures are ignored here.
    std::vector<uint8_t> backdrop(backdropBytes, backdropFill);
    GifScreen screen;
    Palette shown{};
    Palette unused{};
    (void)loadGif((dataDir + "/" + showSpriteFileName).c_str(), screen, shown, sprite.data(), sprite.size());
    (void)loadGif((dataDir + "/" + backdropFileName).c_str(), screen, unused, backdrop.data(), backdrop.size());
    for (size_t i = 0; i < 256; ++i) {
        for (size_t component = 0; component < 3; ++component) {
            // Each output component c takes stored byte 2 - c, turning blue, green, red into red,
            // green, blue.
            const uint8_t v = shown[3 * i + 2 - component];  // the palette holds blue, green, red
            // 6-bit to 8-bit: shift left by two and repeat the top two bits below, so 63 gives
            // 255, 32 gives 130, 0 stays 0.
            colours[3 * i + component] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    }
    auto frame = std::make_unique<FrameBuffer>();
    // The window begins at the row windowStartRow gives for t and startFrame; a frame's worth of
    // bytes is copied from there.
    const size_t first = size_t{windowStartRow(t, startFrame)} * backdropRowBytes;
    std::copy_n(backdrop.begin() + static_cast<std::ptrdiff_t>(first), frame->size(), frame->begin());
    for (int i = 0; i < waveLineCount; ++i) {
        const int d = waveTable[(2 * i + t) & 255] >> 3;
        // Line i takes a 112-byte run of the sprite starting at byte i * 100.
        drawTexturedLine(*frame, static_cast<int16_t>(i), static_cast<int16_t>(d + 150), static_cast<int16_t>(i + 50),
                         static_cast<int16_t>(d + 40), std::span(sprite).subspan(static_cast<size_t>(i) * 100, 112));
    }
    return {frame->begin(), frame->end()};
}

// A still that is not what it was: the still itself, and for part one the
// frame drawn the plain way, into the test output folder.
std::string stillPictures(const fs::path& png, const std::string& part, uint32_t frameCount, uint32_t start) {
    const std::string name = "still_" + part + "_" + std::to_string(frameCount);
    std::string where = testOutputFolder() + "/" + name + "_actual.png";
    // A failed copy is ignored: the report still names the paths, even if nothing was written.
    std::error_code ignored;
    fs::copy_file(png, where, fs::copy_options::overwrite_existing, ignored);
    if (part == "one") {
        std::array<uint8_t, 768> colours{};
        const std::vector<uint8_t> expected = partOneReferenceFrame(frameCount, start, colours);
        where += ", expected " + writeTestPicture(name + "_expected.png", frameWidth, frameHeight, expected, colours);
        IndexedPicture actual;
        // Pixels are counted only when the still has as many as the reference; inner_product with
        // plus and not_equal_to adds one for each index that differs.
        if (readPng(png, actual) && actual.pixels.size() == expected.size()) {
            const auto differ = std::inner_product(expected.begin(), expected.end(), actual.pixels.begin(), 0,
                                                   std::plus<>(), std::not_equal_to<>());
            where += " (" + std::to_string(differ) + " pixels differ)";
        }
    }
    return where;
}

TEST(CaptureStills, GoldenStillsOfBothParts) {
    struct Still {
        std::vector<std::string> arguments;
        uint64_t hash;
    };
    const std::vector<Still> stills = {
        {{"--still", "one", "--frame-count", "142", "--start", "142"}, 0x7799572b0fef8cc0ull},
        {{"--still", "one", "--frame-count", "1000", "--start", "142"}, 0xd56f3eaef792033cull},
        {{"--still", "one", "--frame-count", "3000", "--start", "142"}, 0x4171e51636c4c62cull},
        {{"--still", "two", "--frame-count", "0"}, 0x52f926a2eb2ebcb2ull},
        {{"--still", "two", "--frame-count", "300"}, 0x739415500495dad1ull},
        {{"--still", "two", "--frame-count", "777"}, 0xaa51a539fecf7e92ull},
    };
    // The process id in the name keeps test runs in parallel processes from writing the same PNG.
    const fs::path png = fs::temp_directory_path() / ("still-" + std::to_string(getpid()) + ".png");
    for (const Still& still : stills) {
        std::vector<std::string> arguments = {captureProgram, "--data", dataDir, "--png", png.string()};
        arguments.insert(arguments.end(), still.arguments.begin(), still.arguments.end());
        const ProgramResult result = runProgram(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        int width = 0;
        int height = 0;
        const uint64_t hash = pngHash(png, width, height);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 200);
        // Each hash is printed, so a new golden value can be read off the output when a change to
        // the picture is intended.
        std::printf("still %s %s: 0x%016llx\n", still.arguments[1].c_str(), still.arguments[3].c_str(),
                    static_cast<unsigned long long>(hash));
        // On a mismatch the still, and for part one a plain reference frame, are saved and named
        // in the failure.
        if (hash != still.hash) {
            // Only part one's stills carry --start as their sixth argument; part two's start at 0.
            const uint32_t start = still.arguments.size() > 5 ? static_cast<uint32_t>(std::stoul(still.arguments[5])) : 0;
            ADD_FAILURE() << "still " << still.arguments[1] << " " << still.arguments[3] << " differs; written to "
                          << stillPictures(png, still.arguments[1],
                                           static_cast<uint32_t>(std::stoul(still.arguments[3])), start);
        }
    }
    fs::remove(png);
}

// A still sets its part up with the part's own set-up step: what ends the
// show ends the still, with the part's message; what the show accepts, the
// still accepts.
TEST(CaptureStills, PicturesThePartRefusesFailTheStillWithThePartsMessage) {
    const fs::path folder = fs::temp_directory_path() / ("capture-still-pictures-" + std::to_string(getpid()));
    // Writes a uniform picture of the given size: every pixel index 1, every palette byte 40. Its
    // ASSERT leaves only the lambda, so the case goes on and fails later.
    const auto picture = [&folder](const char* name, int width, int height) {
        const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 1);
        const std::vector<uint8_t> colours(768, 40);
        ASSERT_EQ(writeGif((folder / name).string(), width, height, pixels, colours), "");
    };
    // Removing a picture makes the part fail to load it.
    const auto missing = [&folder](const char* name) { fs::remove(folder / name); };
    const struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* part;
        std::string message;  // as the terminal shows it; empty: the still is drawn
    } cases[] = {
        {"backdrop over 65536 pixels", [&] { picture("plobak.gif", 320, 205); }, "two",
         "plobak.gif: the backdrop picture has more than 65536 pixels"},
        {"texture 255 wide", [&] { picture("plo1.gif", 255, 256); }, "two",
         "plo1.gif: the texture picture must be 256 pixels wide with at least 256 rows"},
        {"texture of 255 rows", [&] { picture("plo1.gif", 256, 255); }, "two",
         "plo1.gif: the texture picture must be 256 pixels wide with at least 256 rows"},
        {"no texture", [&] { missing("plo1.gif"); }, "two", "Faan!"},
        {"no part two backdrop", [&] { missing("plobak.gif"); }, "two", "Faan!!!"},
        {"no sprite", [&] { missing("klumm2.gif"); }, "one", "Kan inte l\u00e4sa klumm2.gif"},
        {"no part one backdrop", [&] { missing("bg.gif"); }, "one", "Kan inte l\u00e4sa bg.gif"},
        {"part one backdrop over its buffer", [&] { picture("bg.gif", 320, 2900); }, "one", ""},
    };
    const fs::path png = folder / "still.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the four pictures, so one case's change cannot
        // reach the next.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : {"klumm2.gif", "bg.gif", "plobak.gif", "plo1.gif"}) {
            fs::copy_file(fs::path(dataDir) / name, folder / name);
        }
        c.arrange();
        std::vector<std::string> arguments = {captureProgram, "--data", folder.string(), "--png", png.string(),
                                              "--still", c.part, "--frame-count", "300"};
        // Part one needs --start; part two refuses it.
        if (std::string(c.part) == "one") {
            arguments.insert(arguments.end(), {"--start", "142"});
        }
        const ProgramResult result = runProgram(arguments);
        // An empty message marks a picture the part accepts: the still must be drawn and exit 0.
        if (c.message.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_TRUE(fs::exists(png));
            continue;
        }
        EXPECT_EQ(result.exitCode, 1);
        // The output must be exactly the part's message and a newline, with nothing printed before
        // it.
        EXPECT_EQ(result.output, c.message + "\n");
        // A refused still writes no PNG at all.
        EXPECT_FALSE(fs::exists(png));
    }
    fs::remove_all(folder);
}

}  // namespace
