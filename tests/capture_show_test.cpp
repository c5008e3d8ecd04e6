// The whole show captured once (lossless, with its log) by the test set-up
// that these tests share: the parts in order, the border flashes, the sound
// beside the picture, and later captures of the start giving the same
// frames and sound through either sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/capture/capture_output.h"
#include "platform/xm_sync.h"
#include "tests/support/capture_run.h"

namespace {

const std::string captureProgram = DEMO_CAPTURE_PATH;
const std::string dataDir = DEMO_DATA_DIR;
const fs::path showVideo = fs::path(DEMO_CAPTURE_SHOW_DIR) / "show.mkv";
const fs::path showLog = fs::path(DEMO_CAPTURE_SHOW_DIR) / "show.csv";

// The (position, row) pairs of the module whose rows hold W 0x42.
std::set<std::pair<int, int>> flashRows() {
    const std::string bytes = readFile(fs::path(dataDir) / "intern2.xm");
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

// The picture of the first frames of a video, decoded to packed RGB.
std::string decodedPicture(const fs::path& video, size_t frames, const fs::path& folder) {
    const fs::path raw = folder / "picture.rgb";
    const ProgramResult decoded = runProgram({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-map", "0:v",
                                              "-frames:v", std::to_string(frames), "-f", "rawvideo", "-pix_fmt",
                                              "rgb24", raw.string()});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    std::string bytes = readFile(raw);
    fs::remove(raw);
    return bytes;
}

// The sound of a video, decoded to 16-bit stereo at 48 kHz.
std::string decodedSound(const fs::path& video, const fs::path& folder) {
    const fs::path raw = folder / "sound.raw";
    const ProgramResult decoded = runProgram({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-map", "0:a",
                                              "-f", "s16le", "-ac", "2", "-ar", "48000", raw.string()});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    std::string bytes = readFile(raw);
    fs::remove(raw);
    return bytes;
}

// Per-frame checksums of the first frames of a video's picture.
std::vector<std::string> frameChecksums(const fs::path& video, size_t frames) {
    const ProgramResult sums = runProgram({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:v", "-frames:v",
                                           std::to_string(frames), "-f", "framemd5", "-"});
    EXPECT_EQ(sums.exitCode, 0) << sums.output;
    std::vector<std::string> lines;
    std::istringstream in(sums.output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(CaptureShow, TheShowRunsFromTheDisclaimerThroughBothParts) {
    const std::vector<LogLine> log = readLog(showLog);
    ASSERT_FALSE(log.empty());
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
    // Part two ends on the wrap to position 0.
    EXPECT_EQ(log.back().part, "two");
    EXPECT_EQ(log.back().position, 0);
    EXPECT_GT(log[log.size() - 2].position, 0);
}

TEST(CaptureShow, BorderFlashesLastOneFrameAtTheSyncRows) {
    const std::vector<LogLine> log = readLog(showLog);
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

TEST(CaptureShow, SoundLastsAsLongAsThePictureWithinOneFrame) {
    const TemporaryFolder folder("capture-show-sound");
    const ProgramResult frames = runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                             showVideo.string()});
    ASSERT_EQ(frames.exitCode, 0) << frames.output;
    const double pictureSeconds = std::stod(frames.output) * 1000.0 / 70086.0;
    const double soundSeconds = static_cast<double>(decodedSound(showVideo, folder.path).size()) / 4.0 / 48000.0;
    EXPECT_NEAR(soundSeconds, pictureSeconds, 1.0 / 70.086);
    EXPECT_EQ(std::stol(frames.output), static_cast<long>(readLog(showLog).size()));
}

// The writer thread only moves bytes: another capture, at whatever pace,
// gives the same frames and sound.
TEST(CaptureShow, TwoCapturesGiveTheSameFramesAndSound) {
    const TemporaryFolder folder("capture-show-again");
    const fs::path again = folder.path / "again.mkv";
    // 50 s: the disclaimer, part one and the start of part two.
    const ProgramResult result =
        runProgram({captureProgram, "--data", dataDir, "--lossless", "--out", again.string(), "--seconds", "50"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> second = frameChecksums(again, 100000);
    ASSERT_EQ(second.size(), 3504u);  // 50 s of 70.086 frames, rounded
    const std::vector<std::string> first = frameChecksums(showVideo, second.size());
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
    }
    const std::string showSound = decodedSound(showVideo, folder.path);
    const std::string againSound = decodedSound(again, folder.path);
    ASSERT_GT(againSound.size(), 0u);
    ASSERT_LT(againSound.size(), showSound.size());
    EXPECT_TRUE(showSound.compare(0, againSound.size(), againSound) == 0) << "the sound differs";
}

// The PNG frames and WAV of a capture of the start hold exactly the colours
// and sound of the lossless video's first frames: lossless it is.
TEST(CaptureShow, BothSinksCarryTheSamePixelsAndSound) {
    const TemporaryFolder folder("capture-show-sinks");
    // 5 s: the disclaimer and the first 210 frames of part one.
    const ProgramResult result = runProgram({captureProgram, "--data", dataDir, "--frames",
                                             (folder.path / "frames").string(), "--wav",
                                             (folder.path / "sound.wav").string(), "--seconds", "5"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const size_t frames = 350;
    const size_t frameBytes = static_cast<size_t>(nativeWidth) * nativeHeight * 3;
    const std::string video = decodedPicture(showVideo, frames, folder.path);
    ASSERT_EQ(video.size(), frames * frameBytes);
    for (size_t frame = 0; frame < frames; ++frame) {
        char name[32];
        (void)std::snprintf(name, sizeof name, "frame%06zu.png", frame);
        IndexedPicture picture;
        ASSERT_TRUE(readPng(folder.path / "frames" / name, picture)) << name;
        ASSERT_EQ(picture.palette.size(), 768u);
        std::string rgb;
        for (const uint8_t index : picture.pixels) {
            rgb.append(reinterpret_cast<const char*>(&picture.palette[3 * index]), 3);
        }
        ASSERT_TRUE(video.compare(frame * frameBytes, frameBytes, rgb) == 0) << "frame " << frame << " differs";
    }
    EXPECT_FALSE(fs::exists(folder.path / "frames" / "frame000350.png"));
    const std::string wav = readFile(folder.path / "sound.wav");
    ASSERT_GT(wav.size(), 44u);
    const std::string showSound = decodedSound(showVideo, folder.path);
    EXPECT_TRUE(showSound.compare(0, wav.size() - 44, wav, 44) == 0) << "the sound differs";
}

}  // namespace
