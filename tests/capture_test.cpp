// demo-capture end to end: a capture of the show, its log, its sound, its
// determinism, and golden stills of both parts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "gif/gif_reader.h"
#include "platform/xm_sync.h"
#include "tests/support/test_pictures.h"
#include "tools/gif_write.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string captureProgram = DEMO_CAPTURE_PATH;
const std::string dataDir = DEMO_DATA_DIR;
// The sanitizer build is several times slower: it captures a part of the
// show, enough for the disclaimer, part one and the start of part two.
#ifdef DEMO_SHORT_CAPTURE
const std::vector<std::string> lengthArguments = {"--seconds", "60"};
#else
const std::vector<std::string> lengthArguments = {};
#endif

struct Result {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

Result run(const std::vector<std::string>& arguments) {
    const fs::path outFile = fs::temp_directory_path() / ("capture-test-out-" + std::to_string(getpid()));
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    Result result;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(outFile);
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(outFile);
    return result;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LogLine {
    long frame = 0;
    unsigned frameCount = 0;
    std::string part;
    int position = 0;
    int row = 0;
    int border = 0;
};

std::vector<LogLine> readLog(const fs::path& path) {
    std::vector<LogLine> lines;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);  // header
    while (std::getline(in, text)) {
        std::stringstream fields(text);
        LogLine line;
        std::string field;
        std::getline(fields, field, ',');
        line.frame = std::stol(field);
        std::getline(fields, field, ',');
        line.frameCount = static_cast<unsigned>(std::stoul(field));
        std::getline(fields, line.part, ',');
        std::getline(fields, field, ',');
        line.position = std::stoi(field);
        std::getline(fields, field, ',');
        line.row = std::stoi(field);
        std::getline(fields, field, ',');
        line.border = std::stoi(field);
        lines.push_back(line);
    }
    return lines;
}

// The (position, row) pairs of the module whose rows hold W 0x42.
std::set<std::pair<int, int>> flashRows() {
    std::string bytes = readFile(fs::path(dataDir) / "intern2.xm");
    std::vector<uint8_t> module(bytes.begin(), bytes.end());
    XmSyncTable table;
    EXPECT_EQ(scanXmSyncs(module, table), XmScanResult::ok);
    // The order list: song length at offset 64, orders from offset 80.
    const int songLength = module[64] | (module[65] << 8);
    std::set<std::pair<int, int>> rows;
    for (int position = 0; position < songLength && position < 256; ++position) {
        const int pattern = module[80 + position];
        for (int row = 0; row < 256; ++row) {
            for (uint8_t value : xmRowSyncs(table, pattern, row)) {
                if (value == 0x42) {
                    rows.insert({position, row});
                }
            }
        }
    }
    return rows;
}

struct IndexedPicture {
    int width = 0;
    int height = 0;
    int colourType = -1;
    int bitDepth = 0;
    std::vector<uint8_t> palette;  // red, green, blue
    std::vector<uint8_t> pixels;
};

// Reads a PNG as it is stored (no conversion of the indices).
bool readPng(const fs::path& path, IndexedPicture& picture) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        (void)std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.colourType = png_get_color_type(png, info);
    picture.bitDepth = png_get_bit_depth(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count; ++i) {
        picture.palette.insert(picture.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    }
    picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        png_read_row(png, picture.pixels.data() + static_cast<size_t>(y) * picture.width, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    (void)std::fclose(file);
    return true;
}

// A hash of what an 8-bit indexed PNG shows: its palette and indices.
uint64_t pngHash(const fs::path& path, int& width, int& height) {
    IndexedPicture picture;
    if (!readPng(path, picture)) {
        return 0;
    }
    EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(picture.bitDepth, 8);
    width = picture.width;
    height = picture.height;
    uint64_t hash = 14695981039346656037ull;
    for (const std::vector<uint8_t>* bytes : {&picture.palette, &picture.pixels}) {
        for (uint8_t byte : *bytes) {
            hash = (hash ^ byte) * 1099511628211ull;
        }
    }
    return hash;
}

class Capture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("capture-test-" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::vector<std::string> arguments = {captureProgram, "--data", dataDir, "--lossless",
                                              "--out", (folder / "show.mkv").string(),
                                              "--log", (folder / "show.csv").string()};
        arguments.insert(arguments.end(), lengthArguments.begin(), lengthArguments.end());
        result = run(arguments);
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    static fs::path folder;
    static Result result;
};

fs::path Capture::folder;
Result Capture::result;

TEST_F(Capture, TheShowRunsFromTheDisclaimerThroughBothParts) {
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<LogLine> log = readLog(folder / "show.csv");
    ASSERT_FALSE(log.empty());
    // The disclaimer, then part one, then part two.
    EXPECT_EQ(log.front().part, "disclaimer");
    EXPECT_EQ(log.front().frameCount, 1u);
    std::vector<std::string> phases;
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].frame, static_cast<long>(i));
        EXPECT_EQ(log[i].frameCount, i + 1) << "one display frame per video frame";
        if (phases.empty() || phases.back() != log[i].part) {
            phases.push_back(log[i].part);
        }
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"disclaimer", "one", "two"}));
    const auto firstOne = std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.part == "one"; });
    // The delay ends when virtual time reaches 2000 ms: 141 frames of 14.27 ms.
    EXPECT_EQ(firstOne - log.begin(), 141);
    // Part one ends on position 6: its last frame is where the music got there.
    const auto firstTwo = std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.part == "two"; });
    ASSERT_NE(firstTwo, log.end());
    EXPECT_EQ((firstTwo - 1)->position, 6);
    EXPECT_LT((firstTwo - 2)->position, 6);
#ifndef DEMO_SHORT_CAPTURE
    // Part two ends on the wrap to position 0.
    EXPECT_EQ(log.back().part, "two");
    EXPECT_EQ(log.back().position, 0);
    EXPECT_GT(log[log.size() - 2].position, 0);
#endif
}

TEST_F(Capture, BorderFlashesLastOneFrameAtTheSyncRows) {
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<LogLine> log = readLog(folder / "show.csv");
    const std::set<std::pair<int, int>> rows = flashRows();
    ASSERT_FALSE(rows.empty());
    int flashes = 0;
    for (size_t i = 1; i + 1 < log.size(); ++i) {
        if (log[i].border == 0) {
            continue;
        }
        ++flashes;
        EXPECT_EQ(log[i].border, 15) << "frame " << i;
        EXPECT_EQ(log[i + 1].border, 0) << "flash longer than one frame at " << i;
        const bool atSyncRow = rows.count({log[i - 1].position, log[i - 1].row}) != 0 ||
                               rows.count({log[i].position, log[i].row}) != 0;
        EXPECT_TRUE(atSyncRow) << "flash at frame " << i << " is not at a W 42 row";
    }
    EXPECT_GT(flashes, 0);
}

TEST_F(Capture, SoundLastsAsLongAsThePictureWithinOneFrame) {
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const fs::path video = folder / "show.mkv";
    const Result frames = run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                               "stream=nb_read_frames", "-of", "csv=p=0", video.string()});
    const Result audio = run({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:a", "-f", "s16le", "-ac", "2",
                              "-ar", "48000", (folder / "sound.raw").string()});
    ASSERT_EQ(frames.exitCode, 0) << frames.output;
    ASSERT_EQ(audio.exitCode, 0) << audio.output;
    const double pictureSeconds = std::stod(frames.output) * 1000.0 / 70086.0;
    const double soundSeconds = static_cast<double>(fs::file_size(folder / "sound.raw")) / 4.0 / 48000.0;
    EXPECT_NEAR(soundSeconds, pictureSeconds, 1.0 / 70.086);
    EXPECT_EQ(std::stol(frames.output), static_cast<long>(readLog(folder / "show.csv").size()));
}

TEST_F(Capture, TwoCapturesGiveTheSameFramesAndSound) {
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> arguments = {captureProgram, "--data", dataDir, "--lossless",
                                          "--out", (folder / "again.mkv").string()};
    arguments.insert(arguments.end(), lengthArguments.begin(), lengthArguments.end());
    ASSERT_EQ(run(arguments).exitCode, 0);
    // Checksums of every decoded frame and sound packet.
    auto checksums = [](const fs::path& file) {
        Result sums = run({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0", "-f", "framemd5", "-"});
        EXPECT_EQ(sums.exitCode, 0) << sums.output;
        return sums.output;
    };
    const std::string first = checksums(folder / "show.mkv");
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, checksums(folder / "again.mkv"));
}

TEST(CaptureFrames, FramesAndWavWithoutFfmpeg) {
    const fs::path folder = fs::temp_directory_path() / ("capture-frames-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // No ffmpeg on PATH: the video needs it, frames and WAV do not.
    const Result noFfmpeg = run({"/usr/bin/env", "PATH=/nonexistent", captureProgram, "--data", dataDir});
    EXPECT_EQ(noFfmpeg.exitCode, 1);
    EXPECT_NE(noFfmpeg.output.find("ffmpeg"), std::string::npos);
    EXPECT_NE(noFfmpeg.output.find("--frames DIR --wav FILE"), std::string::npos);
    const Result frames = run({"/usr/bin/env", "PATH=/nonexistent", captureProgram, "--data", dataDir, "--seconds",
                               "0.5", "--frames", (folder / "frames").string(), "--wav",
                               (folder / "sound.wav").string()});
    ASSERT_EQ(frames.exitCode, 0) << frames.output;
    // 0.5 s is 35 frames of 685 or 686 sample frames each.
    int width = 0;
    int height = 0;
    EXPECT_NE(pngHash(folder / "frames" / "frame000034.png", width, height), 0u);
    EXPECT_EQ(width, 328);
    EXPECT_EQ(height, 208);
    EXPECT_FALSE(fs::exists(folder / "frames" / "frame000035.png"));
    const std::string wav = readFile(folder / "sound.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.size() - 44, static_cast<size_t>(35 * 48000 * 1000 / 70086) * 4);
    fs::remove_all(folder);
}

// Part one's frame for frameCount t, begun at startFrame, the plain way: the
// backdrop window, then each line through drawTexturedLine. Its colours as
// 8-bit red, green, blue.
std::vector<uint8_t> partOneReferenceFrame(uint32_t t, uint32_t startFrame, std::array<uint8_t, 768>& colours) {
    buildWaveTable();
    std::vector<uint8_t> sprite(spriteBytes, 0);
    std::vector<uint8_t> backdrop(backdropBytes, backdropFill);
    GifScreen screen;
    Palette shown{};
    Palette unused{};
    (void)loadGif((dataDir + "/" + showSpriteFileName).c_str(), screen, shown, sprite.data(), sprite.size());
    (void)loadGif((dataDir + "/" + backdropFileName).c_str(), screen, unused, backdrop.data(), backdrop.size());
    for (size_t i = 0; i < 256; ++i) {
        for (size_t component = 0; component < 3; ++component) {
            const uint8_t v = shown[3 * i + 2 - component];  // the palette holds blue, green, red
            colours[3 * i + component] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    }
    auto frame = std::make_unique<FrameBuffer>();
    const size_t first = size_t{windowStartRow(t, startFrame)} * backdropRowBytes;
    std::copy_n(backdrop.begin() + static_cast<std::ptrdiff_t>(first), frame->size(), frame->begin());
    for (int i = 0; i < waveLineCount; ++i) {
        const int d = waveTable[(2 * i + t) & 255] >> 3;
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
    std::error_code ignored;
    fs::copy_file(png, where, fs::copy_options::overwrite_existing, ignored);
    if (part == "one") {
        std::array<uint8_t, 768> colours{};
        const std::vector<uint8_t> expected = partOneReferenceFrame(frameCount, start, colours);
        where += ", expected " + writeTestPicture(name + "_expected.png", frameWidth, frameHeight, expected, colours);
        IndexedPicture actual;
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
    const fs::path png = fs::temp_directory_path() / ("still-" + std::to_string(getpid()) + ".png");
    for (const Still& still : stills) {
        std::vector<std::string> arguments = {captureProgram, "--data", dataDir, "--png", png.string()};
        arguments.insert(arguments.end(), still.arguments.begin(), still.arguments.end());
        const Result result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        int width = 0;
        int height = 0;
        const uint64_t hash = pngHash(png, width, height);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 200);
        std::printf("still %s %s: 0x%016llx\n", still.arguments[1].c_str(), still.arguments[3].c_str(),
                    static_cast<unsigned long long>(hash));
        if (hash != still.hash) {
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
    const auto picture = [&folder](const char* name, int width, int height) {
        const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 1);
        const std::vector<uint8_t> colours(768, 40);
        ASSERT_EQ(writeGif((folder / name).string(), width, height, pixels, colours), "");
    };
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
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : {"klumm2.gif", "bg.gif", "plobak.gif", "plo1.gif"}) {
            fs::copy_file(fs::path(dataDir) / name, folder / name);
        }
        c.arrange();
        std::vector<std::string> arguments = {captureProgram, "--data", folder.string(), "--png", png.string(),
                                              "--still", c.part, "--frame-count", "300"};
        if (std::string(c.part) == "one") {
            arguments.insert(arguments.end(), {"--start", "142"});
        }
        const Result result = run(arguments);
        if (c.message.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_TRUE(fs::exists(png));
            continue;
        }
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, c.message + "\n");
        EXPECT_FALSE(fs::exists(png));
    }
    fs::remove_all(folder);
}

TEST(CaptureArguments, UsageErrorsAndHelp) {
    const Result help = run({captureProgram, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--still one|two"), std::string::npos);
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--seconds", "-3"}, {"--seconds", "x"}, {"--still", "three"},
             {"--still", "one", "--frame-count", "5", "--png", "a.png"},
             {"--still", "two", "--frame-count", "5", "--start", "1", "--png", "a.png"},
             {"--frames", "dir"}, {"--out"}}) {
        std::vector<std::string> arguments = {captureProgram};
        arguments.insert(arguments.end(), wrong.begin(), wrong.end());
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << wrong[0];
        EXPECT_NE(result.output.find("Usage:"), std::string::npos);
    }
    const Result missingData = run({captureProgram, "--data", "/nonexistent", "--lossless", "--out", "/tmp/x.mkv"});
    EXPECT_EQ(missingData.exitCode, 1);
}

}  // namespace
