#include "platform/capture/capture_output.h"

#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

struct Output {
    CaptureTarget target;
    bool open = false;
    // ffmpeg encoding the video into a temporary file; the sound goes to a
    // temporary raw file, and both are muxed at the end. One pipe only, so
    // the writer can never wait on ffmpeg while ffmpeg waits on it.
    pid_t encoder = -1;
    int encoderInput = -1;
    std::string videoTemp;
    std::string audioTemp;
    FILE* audio = nullptr;  // raw audio, or the WAV file
    uint64_t audioBytes = 0;
    uint64_t frames = 0;
    std::vector<uint8_t> rgb;
};

Output output;

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Starts a program with an argument vector (never a shell). With inputFd
// >= 0 that descriptor becomes its standard input.
std::string spawnProgram(const std::vector<std::string>& arguments, int inputFd, int closeFd, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inputFd);
    }
    if (closeFd >= 0) {
        posix_spawn_file_actions_addclose(&actions, closeFd);
    }
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        return "cannot start " + arguments[0] + ": " + std::strerror(result);
    }
    return {};
}

std::string waitProgram(pid_t pid, const std::string& name) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return errnoText("waiting for " + name);
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    return name + " failed (see its messages above)";
}

std::string writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errnoText("writing to ffmpeg");
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

std::string frameRateText(uint32_t milliHz) {
    return std::to_string(milliHz) + "/1000";
}

void putLittle(FILE* file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        (void)std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
    }
}

// A 44-byte header for 16-bit stereo PCM; the sizes are patched at the end.
void writeWavHeader(FILE* file, uint32_t dataBytes) {
    (void)std::fputs("RIFF", file);
    putLittle(file, 36 + dataBytes, 4);
    (void)std::fputs("WAVEfmt ", file);
    putLittle(file, 16, 4);
    putLittle(file, 1, 2);  // PCM
    putLittle(file, 2, 2);  // stereo
    putLittle(file, captureSampleRate, 4);
    putLittle(file, captureSampleRate * 4, 4);
    putLittle(file, 4, 2);
    putLittle(file, 16, 2);
    (void)std::fputs("data", file);
    putLittle(file, dataBytes, 4);
}

std::string startEncoder() {
    const CaptureTarget& target = output.target;
    const bool lossless = target.format == CaptureFormat::lossless;
    output.videoTemp = target.outPath + ".video-" + std::to_string(getpid()) + ".mkv";
    output.audioTemp = target.outPath + ".audio-" + std::to_string(getpid()) + ".raw";
    output.audio = std::fopen(output.audioTemp.c_str(), "wb");
    if (output.audio == nullptr) {
        return errnoText("cannot write " + output.audioTemp);
    }
    std::vector<std::string> arguments = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
        "-s", std::to_string(nativeWidth) + "x" + std::to_string(nativeHeight),
        "-framerate", frameRateText(target.frameRateMilliHz), "-i", "pipe:0"};
    if (lossless) {
        arguments.insert(arguments.end(), {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0"});
    } else {
        arguments.insert(arguments.end(),
                         {"-vf", "scale=" + std::to_string(scaledWidth) + ":" + std::to_string(scaledHeight) +
                                     ":flags=neighbor,setsar=1",
                          "-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-tune", "animation",
                          "-pix_fmt", "yuv420p"});
    }
    arguments.push_back(output.videoTemp);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return errnoText("cannot make a pipe to ffmpeg");
    }
    std::string failure = spawnProgram(arguments, pipeFds[0], pipeFds[1], output.encoder);
    close(pipeFds[0]);
    if (!failure.empty()) {
        close(pipeFds[1]);
        return failure;
    }
    output.encoderInput = pipeFds[1];
    return {};
}

std::string muxOutput() {
    const CaptureTarget& target = output.target;
    const bool lossless = target.format == CaptureFormat::lossless;
    std::vector<std::string> arguments = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", output.videoTemp,
        "-f", "s16le", "-ar", std::to_string(captureSampleRate), "-ac", "2", "-i", output.audioTemp,
        "-map", "0:v", "-map", "1:a", "-c:v", "copy"};
    if (lossless) {
        arguments.insert(arguments.end(), {"-c:a", "flac", "-f", "matroska"});
    } else {
        arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
    }
    arguments.push_back(target.outPath);
    pid_t pid = -1;
    std::string failure = spawnProgram(arguments, -1, -1, pid);
    if (!failure.empty()) {
        return failure;
    }
    return waitProgram(pid, "ffmpeg");
}

void removeTemporaries() {
    if (!output.videoTemp.empty()) {
        (void)std::remove(output.videoTemp.c_str());
    }
    if (!output.audioTemp.empty()) {
        (void)std::remove(output.audioTemp.c_str());
    }
}

}  // namespace

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    const std::string paths = path;
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) {
            end = paths.size();
        }
        const std::string dir = end > start ? paths.substr(start, end - start) : ".";
        std::string candidate = dir;
        candidate += '/';
        candidate += program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string captureOpen(const CaptureTarget& target) {
    output = Output{};
    output.target = target;
    // A failed ffmpeg must come back as a write error, not kill the capture.
    (void)std::signal(SIGPIPE, SIG_IGN);
    std::string failure;
    if (target.format == CaptureFormat::frames) {
        if (mkdir(target.framesDir.c_str(), 0777) != 0 && errno != EEXIST) {
            return errnoText("cannot make " + target.framesDir);
        }
        output.audio = std::fopen(target.wavPath.c_str(), "wb");
        if (output.audio == nullptr) {
            return errnoText("cannot write " + target.wavPath);
        }
        writeWavHeader(output.audio, 0);
    } else {
        failure = startEncoder();
    }
    if (!failure.empty()) {
        captureAbandon();
        return failure;
    }
    output.rgb.resize(static_cast<size_t>(nativeWidth) * nativeHeight * 3);
    output.open = true;
    return {};
}

std::string captureWrite(std::span<const uint8_t> nativeFrame, const DacTable& dac,
                         std::span<const int16_t> audio) {
    if (!output.open) {
        return "no capture is open";
    }
    const size_t audioBytes = audio.size_bytes();
    if (audioBytes > 0 && std::fwrite(audio.data(), 1, audioBytes, output.audio) != audioBytes) {
        return errnoText("writing the sound");
    }
    output.audioBytes += audioBytes;
    if (output.target.format == CaptureFormat::frames) {
        char name[32];
        (void)std::snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(output.frames));
        ++output.frames;
        return writeIndexedPng(output.target.framesDir + name, nativeWidth, nativeHeight, nativeFrame, dac);
    }
    std::array<std::array<uint8_t, 3>, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        colours[i] = {dacTo8Bit(dac[i].red), dacTo8Bit(dac[i].green), dacTo8Bit(dac[i].blue)};
    }
    for (size_t i = 0; i < nativeFrame.size(); ++i) {
        const auto& colour = colours[nativeFrame[i]];
        output.rgb[3 * i] = colour[0];
        output.rgb[3 * i + 1] = colour[1];
        output.rgb[3 * i + 2] = colour[2];
    }
    ++output.frames;
    return writeAll(output.encoderInput, output.rgb.data(), output.rgb.size());
}

std::string captureClose() {
    if (!output.open) {
        return {};
    }
    output.open = false;
    std::string failure;
    if (output.target.format == CaptureFormat::frames) {
        if (std::fseek(output.audio, 0, SEEK_SET) == 0) {
            writeWavHeader(output.audio, static_cast<uint32_t>(output.audioBytes));
        }
        if (std::fclose(output.audio) != 0) {
            failure = errnoText("writing " + output.target.wavPath);
        }
        output.audio = nullptr;
        return failure;
    }
    if (std::fclose(output.audio) != 0) {
        failure = errnoText("writing the sound");
    }
    output.audio = nullptr;
    close(output.encoderInput);
    output.encoderInput = -1;
    const std::string encoded = waitProgram(output.encoder, "ffmpeg");
    output.encoder = -1;
    if (failure.empty()) {
        failure = encoded;
    }
    if (failure.empty()) {
        failure = muxOutput();
    }
    removeTemporaries();
    return failure;
}

void captureAbandon() {
    if (output.audio != nullptr) {
        (void)std::fclose(output.audio);
        output.audio = nullptr;
    }
    if (output.encoderInput >= 0) {
        close(output.encoderInput);
        output.encoderInput = -1;
    }
    if (output.encoder > 0) {
        (void)waitProgram(output.encoder, "ffmpeg");
        output.encoder = -1;
    }
    removeTemporaries();
    output.open = false;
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
