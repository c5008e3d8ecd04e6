/*
 * Runs a piece of the program in a forked child under a test script and brings back a record of
 * what it did through an anonymous shared mapping that outlives the child. The child writes a
 * SharedHeader (bytes used, final state) followed by one packed entry per recorded event: int32
 * kind, a, b, uint32 text length, then the text. writeRecord is installed as testExitHook and also
 * runs when the body returns. The parent waits for the child, then decodes the entries in order
 * into ProgramRun, whose accessors filter them.
 */
#include "tests/support/program_run.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/frame_clock.h"
#include "control/run_sequence.h"

namespace {

// The child writes its record into a shared block; the parent reads it after
// the child has ended.
constexpr size_t sharedBytes = 64u << 20;

// used counts bytes from the start of the block, header included; it stays 0 from the memset when
// the child ends before writing, and then no event is read back.
struct SharedHeader {
    uint64_t used;
    FinalState final;
};

// Points to the mapping only while runInChild runs; put, take and writeRecord rely on it.
unsigned char* shared = nullptr;

// A record past the 64 MiB block ends the child with code 250, which the parent sees as its exit
// code.
void put(size_t& at, const void* data, size_t size) {
    if (at + size > sharedBytes) {
        (void)std::fputs("program_run: record too large\n", stderr);
        _exit(250);
    }
    std::memcpy(shared + at, data, size);
    at += size;
}

// Each call rewrites the record from just after the header, so a later call replaces an earlier
// one. An entry takes 4 + sizeof a + sizeof b + 4 + length bytes; with 8-byte a and b, the
// "return" event costs 24 + 6 = 30.
void writeRecord(int /*exitCode*/) {
    auto* header = reinterpret_cast<SharedHeader*>(shared);
    FinalState& final = header->final;
    final.player = testPlayer;
    final.displayMode = hardwareMode();
    final.overscan = hardwareOverscan();
    final.frameCount = frameCount.load();
    final.borderFlash = borderFlash.load();
    final.playStatus = playStatus;
    final.frameRate = frameRate;
    size_t at = sizeof(SharedHeader);
    for (const TestEvent& event : testEvents) {
        const auto kind = static_cast<int32_t>(event.kind);
        const auto length = static_cast<uint32_t>(event.text.size());
        put(at, &kind, sizeof kind);
        put(at, &event.a, sizeof event.a);
        put(at, &event.b, sizeof event.b);
        put(at, &length, sizeof length);
        put(at, event.text.data(), length);
    }
    header->used = at;
}

// The reader takes a and b as int64_t, so the layout matches only while TestEvent's a and b are
// that size. memcpy reads the packed, unaligned entries.
template <typename T>
T take(size_t& at) {
    T value;
    std::memcpy(&value, shared + at, sizeof value);
    at += sizeof value;
    return value;
}

}  // namespace

ProgramRun runInChild(const TestScript& script, const std::function<int()>& body) {
    shared = static_cast<unsigned char*>(
        mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        std::abort();
    }
    std::memset(shared, 0, sizeof(SharedHeader));
    (void)std::fflush(nullptr);
    const pid_t child = fork();
    // The child installs the script and hook after a platform reset, so each run starts from the
    // same state.
    if (child == 0) {
        testScript = script;
        testPlatformReset();
        testExitHook = writeRecord;
        const int code = body();
        testEvents.push_back({EventKind::exit, "return", code, 0});
        writeRecord(code);
        // _exit skips exit handlers and stdio flushing that belong to the parent's copy of the
        // process.
        _exit(code);
    }
    ProgramRun run;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    const auto* header = reinterpret_cast<const SharedHeader*>(shared);
    run.final = header->final;
    size_t at = sizeof(SharedHeader);
    // Entries are read until used; a signal death before writeRecord leaves events empty.
    while (at < header->used) {
        TestEvent event;
        event.kind = static_cast<EventKind>(take<int32_t>(at));
        event.a = take<int64_t>(at);
        event.b = take<int64_t>(at);
        const auto length = take<uint32_t>(at);
        event.text.assign(reinterpret_cast<const char*>(shared + at), length);
        at += length;
        run.events.push_back(std::move(event));
    }
    munmap(shared, sharedBytes);
    shared = nullptr;
    return run;
}

ProgramRun runProgram(const TestScript& script, const std::vector<std::string>& arguments) {
    return runInChild(script, [&arguments] {
        // storage keeps the strings alive while demoMain runs, argv[0] is "demo", and argv ends
        // with nullptr as main expects.
        std::vector<std::string> storage{"demo"};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(storage.size() + 1);
        for (std::string& argument : storage) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        return demoMain(static_cast<int>(storage.size()), argv.data());
    });
}

std::string ProgramRun::printed() const {
    std::string out;
    for (const TestEvent& event : events) {
        if (event.kind == EventKind::print) {
            out += event.text;
        } else if (event.kind == EventKind::line) {
            // line events add the newline that print events carry themselves.
            out += event.text + "\n";
        }
    }
    return out;
}

std::vector<std::string> ProgramRun::playerCalls() const {
    std::vector<std::string> calls;
    for (const TestEvent& event : events) {
        if (event.kind == EventKind::player) {
            calls.push_back(event.text);
        }
    }
    return calls;
}

std::vector<TestEvent> ProgramRun::ofKind(EventKind kind) const {
    std::vector<TestEvent> found;
    for (const TestEvent& event : events) {
        if (event.kind == kind) {
            found.push_back(event);
        }
    }
    return found;
}

std::vector<std::pair<int, int>> ProgramRun::portWrites() const {
    std::vector<std::pair<int, int>> writes;
    for (const TestEvent& event : events) {
        if (event.kind == EventKind::portWrite) {
            writes.emplace_back(static_cast<int>(event.a), static_cast<int>(event.b));
        }
    }
    return writes;
}
