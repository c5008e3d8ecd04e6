// What the demo-capture tests share: running a program (argument vector, no
// shell) and reading what a capture wrote: its log, PNG pictures, files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct ProgramResult {
    int exitCode = -1;  // 128 + the signal when a signal ended it
    int signal = 0;     // the signal that ended it, or 0
    std::string output; // standard output and standard error together
    bool hung = false;  // still running at the limit, and killed
};

// Runs a program to its end.
ProgramResult runProgram(const std::vector<std::string>& arguments);

// Starts a program with its output going to outputFile; with ownGroup it
// leads a process group of its own (as a shell's foreground job does), so a
// signal can go to the whole group as the terminal sends Ctrl+C.
pid_t startProgram(const std::vector<std::string>& arguments, const fs::path& outputFile, bool ownGroup);
// Waits for a started program; its output is read from outputFile. With a
// limit, a program still running after it is killed, with its process group,
// and marked as hung.
ProgramResult waitForProgram(pid_t pid, const fs::path& outputFile, std::chrono::seconds limit = {});

std::string readFile(const fs::path& path);

// A folder of its own under the system's temporary folder, removed at the end
// of the scope.
struct TemporaryFolder {
    explicit TemporaryFolder(const std::string& name);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    fs::path path;
};

struct LogLine {
    long frame = 0;
    unsigned frameCount = 0;
    std::string part;
    int position = 0;
    int row = 0;
    int border = 0;
};

std::vector<LogLine> readLog(const fs::path& path);

struct IndexedPicture {
    int width = 0;
    int height = 0;
    int colourType = -1;
    int bitDepth = 0;
    std::vector<uint8_t> palette;  // red, green, blue
    std::vector<uint8_t> pixels;
};

// Reads a PNG as it is stored (no conversion of the indices).
bool readPng(const fs::path& path, IndexedPicture& picture);
