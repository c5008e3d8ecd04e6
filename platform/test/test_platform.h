// The scripted test platform: a double for every outside service, run on
// virtual time. Tests script the player's answers and failures, the refresh
// rate, the keys and the music's sync events; everything the program prints,
// every mode change, port access and player call is recorded in order.
//
// endProgram() really ends the process, so programs are run in a child
// process (see tests/support/program_run.h), which also gives each run the
// program-wide state of a fresh start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hardware.h"
#include "platform/music_player.h"

enum class PlayerOp : int {
    startup,
    detectSoundCard,
    setupScreens,
    measureRefreshRate,
    init,
    loadModule,
    setTimerCallbacks,
    playModule,
    setSyncCallback,
    getPlayStatus,
    stopModule,
    freeModule,
    removeTimerCallbacks,
    close,
    lastError,
    errorMessage,
    count
};

const char* playerOpName(PlayerOp op);

// Times are milliseconds of virtual time since the program started.
struct ScriptedKey {
    uint64_t atMs = 0;
    int code = 0;  // what the console key read returns
};

struct ScriptedScanCode {
    uint64_t atMs = 0;
    uint8_t byte = 0;  // what port 0x60 reads from then on
};

struct ScriptedSync {
    uint64_t atMs = 0;
    uint32_t value = 0;
    uint32_t position = 0;
    uint32_t row = 0;
};

// An operation fails with errorCode on its fromCall-th call and on every
// later one; errorCode 0 means it never fails.
struct PlayerFailure {
    int errorCode = 0;
    int fromCall = 1;
};

struct TestScript {
    int detectResult = 1;         // playerDetectSoundCard
    bool setupCancelled = false;  // setup screens return 0 with last error 0
    uint32_t refreshRate = vgaRefreshMilliHz;  // playerMeasureRefreshRate
    std::array<PlayerFailure, static_cast<int>(PlayerOp::count)> failures{};
    std::vector<ScriptedKey> keys;
    std::vector<ScriptedScanCode> scanCodes;
    std::vector<ScriptedSync> syncs;  // delivered while a sync callback is installed
    // Answers to successive play-status queries; the last one repeats. With
    // none, every query gives zeros and syncInfo -1.
    std::vector<PlayStatus> playStatuses;
    uint32_t msPerScreenUpdate = 0;  // virtual time each screenUpdated() takes
    std::function<void()> onScreenUpdated;
    int failAllocation = 0;  // the n-th allocation (from 1) fails; 0 for none

    void fail(PlayerOp op, int errorCode, int fromCall = 1) {
        failures[static_cast<int>(op)] = {errorCode, fromCall};
    }
};

enum class EventKind : int {
    unbuffered,    // consoleUnbuffered
    print,         // consolePrint; text is what was printed
    line,          // consoleLine; text without its newline
    player,        // a player operation; text names it and its arguments
    videoMode,     // setVideoMode; a is the mode
    biosMode,      // biosSetVideoMode; a is the mode
    portRead,      // a is the port, b the value read
    portWrite,     // a is the port, b the value written
    keyWaiting,    // a is the answer
    keyRead,       // a is the key returned
    delay,         // a is the milliseconds
    screenUpdate,  // screenUpdated
    allocation,    // a is the size, b is 1 when it succeeded
    release,
    exit,          // endProgram or return from the entry point; a is the code
    scriptError,   // the program asked for more than the script holds
    partStarted,   // showPartStarted; a is the ShowPart
};

struct TestEvent {
    EventKind kind = EventKind::print;
    std::string text;
    int64_t a = 0;
    int64_t b = 0;
};

// What the player has been through, for the "what is still live" checks.
struct TestPlayerState {
    bool startedUp = false;
    bool initialised = false;
    bool moduleLoaded = false;
    bool timerInstalled = false;
    bool playing = false;
    bool syncInstalled = false;
    bool shutDown = false;
    int lastError = 0;
};

extern TestScript testScript;
extern std::vector<TestEvent> testEvents;
extern TestPlayerState testPlayer;

// Called by endProgram (and by the harness after the entry point returns)
// before the process ends, to hand the record to the parent.
using TestExitHook = void (*)(int exitCode);
extern TestExitHook testExitHook;

// The platform as at program start (the script stays as it is).
void testPlatformReset();
// Current virtual time in nanoseconds.
uint64_t testNowNanoseconds();
// Lets virtual time pass: timer ticks, sync events and scan codes fall due.
void testAdvanceMilliseconds(uint64_t milliseconds);
// The exit code used when the program asks for more than the script holds.
inline constexpr int testScriptExhaustedCode = 222;
