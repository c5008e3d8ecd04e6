/*
 * Runs external programs for the capture tests and reads back what they leave behind. startProgram
 * spawns a program with standard output and error sent to one file, and waitForProgram polls it
 * until it ends or a deadline passes, then reads that file and deletes it. runProgram chains the
 * two with a file name unique to the process and the call. TemporaryFolder owns a scratch folder
 * for one scope, readLog parses the comma-separated capture log, and readPng reads a PNG's palette
 * and stored row bytes without conversion.
 */
#include "tests/support/capture_run.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Passed to posix_spawnp so the child inherits the test's environment.
extern char** environ;

pid_t startProgram(const std::vector<std::string>& arguments, const fs::path& outputFile, bool ownGroup) {
    // The pointers point into the caller's strings, so arguments must outlive the spawn; the
    // const_cast is needed only because posix_spawnp takes char*.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is opened on descriptor 1 first, then copied onto 2, so both streams share one open
    // file and offset and appear in the order they were written.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        // Group 0 makes the child's own pid its group id, which lets waitForProgram's kill(-pid)
        // also reach anything the child started.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    pid_t pid = -1;
    // posix_spawnp returns an error number rather than setting errno; pid -1 then makes
    // waitForProgram skip waiting, and it returns only the output file's contents, empty if the
    // file was never created.
    if (const int failure = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ); failure != 0) {
        (void)std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(failure));
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

ProgramResult waitForProgram(pid_t pid, const fs::path& outputFile, std::chrono::seconds limit) {
    ProgramResult result;
    if (pid > 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        pid_t ended = 0;
        // With the default zero limit the loop never runs, ended stays 0 and the blocking wait
        // below does the work; otherwise it polls every 10 ms without blocking.
        while (limit.count() > 0 && (ended = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Only a child still running at the deadline is killed; a waitpid error (-1) is not
        // treated as a hang.
        if (ended == 0 && limit.count() > 0) {
            // Hung: end it and whatever it started in its group.
            result.hung = true;
            (void)kill(pid, SIGKILL);
            (void)kill(-pid, SIGKILL);
        }
        // Reaps the child unless the poll already did, retrying when a signal interrupts the wait,
        // so a killed child leaves no zombie.
        while (ended <= 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Follows the shell convention: a child ended by SIGKILL (9) reports exitCode 137.
        if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
            result.exitCode = 128 + result.signal;
        } else {
            result.exitCode = WEXITSTATUS(status);
        }
    }
    // The file is removed after reading, so each result holds only its own run's output and the
    // temporary folder does not fill up.
    result.output = readFile(outputFile);
    std::error_code ignored;
    fs::remove(outputFile, ignored);
    return result;
}

ProgramResult runProgram(const std::vector<std::string>& arguments) {
    // The counter together with the pid keeps file names distinct within a test process and across
    // processes: the second call in pid 4242 writes capture-test-out-4242-2.
    static int runs = 0;
    const fs::path outputFile =
        fs::temp_directory_path() / ("capture-test-out-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    return waitForProgram(startProgram(arguments, outputFile, false), outputFile);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TemporaryFolder::TemporaryFolder(const std::string& name)
    : path(fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    // Clears anything left under the same name and pid before recreating the folder empty.
    fs::remove_all(path);
    fs::create_directories(path);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Owner permissions are restored first because a test may have removed them, and remove_all
    // could not then delete the contents; errors are ignored since a destructor must not throw.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

std::vector<LogLine> readLog(const fs::path& path) {
    std::vector<LogLine> lines;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);  // header
    // Fields are frame, frameCount, part, position, row, border; a missing or non-numeric numeric
    // field makes the std::sto conversion throw.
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

bool readPng(const fs::path& path, IndexedPicture& picture) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so every failure after this point frees the
    // structures, closes the file and returns false.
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
    // count stays 0 when the picture has no palette chunk, leaving the palette empty.
    png_get_PLTE(png, info, &colours, &count);
    picture.palette.clear();
    for (int i = 0; i < count; ++i) {
        picture.palette.insert(picture.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    }
    // Rows are read one after another, with row y starting at byte y times width.
    picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        png_read_row(png, picture.pixels.data() + static_cast<size_t>(y) * picture.width, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    (void)std::fclose(file);
    return true;
}
