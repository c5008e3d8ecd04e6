/*
 * Stands in for the music player, console, timing, video, ports and memory of a program under
 * test. It writes each call as a TestEvent and answers from testScript. Time is virtual:
 * testAdvanceMilliseconds moves it forward and delivers due scan codes to the hardware double,
 * player timer ticks and sync events in time order, and delays, key reads and screen updates call
 * it. Player calls are counted per operation, so scripted failures can begin at a chosen call.
 * Ending goes through finish, which hands over the record through testExitHook and exits the
 * process.
 */
#include "platform/test/test_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/memory.h"
#include "platform/platform_hooks.h"
#include "platform/ports.h"
#include "platform/show_progress.h"
#include "platform/video.h"

// Script, record and player state are shared with the tests, which set testScript before a run and
// read testEvents afterwards.
TestScript testScript;
std::vector<TestEvent> testEvents;
TestPlayerState testPlayer;
TestExitHook testExitHook = nullptr;

namespace {

constexpr uint32_t testPlayHandle = 0x51;
constexpr uint64_t nanosecondsPerMs = 1000000;

// Its address is the one module handle this player gives out; the play and free calls record
// whether they got it back.
struct LoadedModuleStub {
    int unused = 0;
};
LoadedModuleStub moduleStub;

// Virtual time and how far the script has been played.
struct ScriptedTime {
    uint64_t now = 0;  // nanoseconds
    TimerCallback tick = nullptr;
    uint64_t timerStart = 0;
    uint32_t timerRate = 0;  // milli-Hz
    uint64_t ticksDone = 0;
    SyncCallback sync = nullptr;
    // nextSync, nextScanCode and keysRead are indexes into the script's vectors, which are taken
    // in order.
    size_t nextSync = 0;
    size_t nextScanCode = 0;
    size_t keysRead = 0;
};
ScriptedTime scripted;

std::array<int, static_cast<int>(PlayerOp::count)> callCounts{};
size_t playStatusQueries = 0;
int allocations = 0;

void record(EventKind kind, std::string text = {}, int64_t a = 0, int64_t b = 0) {
    testEvents.push_back({kind, std::move(text), a, b});
}

// _exit ends the process at once, with no atexit handlers or static destructors. Without a hook
// the record could not be handed over, so the run aborts instead.
[[noreturn]] void finish(int exitCode) {
    record(EventKind::exit, {}, exitCode);
    if (testExitHook == nullptr) {
        (void)std::fputs("test platform: the program ended outside a child run\n", stderr);
        std::abort();
    }
    testExitHook(exitCode);
    _exit(exitCode);
}

[[noreturn]] void scriptExhausted(const char* what) {
    record(EventKind::scriptError, what);
    finish(testScriptExhaustedCode);
}

// Counts the call and tells whether the script makes it fail; a failure
// sets the last error code.
bool callFails(PlayerOp op, std::string text) {
    const int index = static_cast<int>(op);
    // Calls count from 1, and a call is recorded even when it fails. Example: fail(PlayerOp::init,
    // 5, 2) lets the first init succeed, and the second and every later one fail with last error
    // 5.
    const int call = ++callCounts[index];
    record(EventKind::player, std::move(text));
    const PlayerFailure& failure = testScript.failures[index];
    if (failure.errorCode != 0 && call >= failure.fromCall) {
        testPlayer.lastError = failure.errorCode;
        return true;
    }
    return false;
}

bool callFails(PlayerOp op) {
    return callFails(op, playerOpName(op));
}

// Example: with a timer installed at 0 at 70000 milli-Hz, tick 1 falls at 14285714 ns and tick 2
// at 28571428 ns.
uint64_t tickTime(uint64_t tickNumber) {
    // Tick k (from 1) falls k frame periods after installation.
    return scripted.timerStart + tickNumber * 1000000000000ULL / scripted.timerRate;
}

}  // namespace

const char* playerOpName(PlayerOp op) {
    static constexpr const char* names[] = {
        "startup", "detectSoundCard", "setupScreens", "measureRefreshRate",
        "init", "loadModule", "setTimerCallbacks", "playModule",
        "setSyncCallback", "getPlayStatus", "stopModule", "freeModule",
        "removeTimerCallbacks", "close", "lastError", "errorMessage"};
    // This checks only the count; the names must still be in PlayerOp's order.
    static_assert(std::size(names) == static_cast<size_t>(PlayerOp::count));
    return names[static_cast<int>(op)];
}

// testScript and testExitHook are left as they are.
void testPlatformReset() {
    testEvents.clear();
    testPlayer = {};
    scripted = {};
    callCounts = {};
    playStatusQueries = 0;
    allocations = 0;
    hardwareReset();
}

uint64_t testNowNanoseconds() {
    return scripted.now;
}

void testAdvanceMilliseconds(uint64_t milliseconds) {
    const uint64_t target = scripted.now + milliseconds * nanosecondsPerMs;
    for (;;) {
        // The earliest of: next scan code, next tick, next sync event.
        uint64_t next = target + 1;
        int what = -1;
        if (scripted.nextScanCode < testScript.scanCodes.size()) {
            const uint64_t at = testScript.scanCodes[scripted.nextScanCode].atMs * nanosecondsPerMs;
            if (at < next) {
                next = at, what = 0;
            }
        }
        if (scripted.tick != nullptr) {
            const uint64_t at = tickTime(scripted.ticksDone + 1);
            if (at < next) {
                next = at, what = 1;
            }
        }
        if (scripted.nextSync < testScript.syncs.size()) {
            const uint64_t at = testScript.syncs[scripted.nextSync].atMs * nanosecondsPerMs;
            if (at < next) {
                next = at, what = 2;
            }
        }
        if (what < 0) {
            break;
        }
        // Events scripted before now are delivered at now, so time never moves back inside the
        // loop.
        scripted.now = std::max(scripted.now, next);
        if (what == 0) {
            hardwareKeyboardSend(testScript.scanCodes[scripted.nextScanCode++].byte);
        } else if (what == 1) {
            ++scripted.ticksDone;
            // Callbacks may call back into the platform. Each pass reads the state again, so a
            // timer or sync callback installed or removed by them takes effect at once.
            scripted.tick();
        } else {
            const ScriptedSync& sync = testScript.syncs[scripted.nextSync++];
            if (scripted.sync != nullptr) {
                scripted.sync(sync.value, sync.position, sync.row);
            }
        }
    }
    scripted.now = target;
}

// Music player.

int playerStartup() {
    (void)callFails(PlayerOp::startup);
    // Startup goes on even when the script makes it fail; the failure only sets the last error.
    testPlayer.startedUp = true;
    return 1;
}

int playerDetectSoundCard() {
    (void)callFails(PlayerOp::detectSoundCard);
    // The scripted answer comes back even when the call fails.
    return testScript.detectResult;
}

int playerSetupScreens() {
    if (callFails(PlayerOp::setupScreens)) {
        return 0;
    }
    // A cancel gives 0, like a failure, but leaves last error 0.
    if (testScript.setupCancelled) {
        testPlayer.lastError = 0;
        return 0;
    }
    return 1;
}

uint32_t playerMeasureRefreshRate() {
    (void)callFails(PlayerOp::measureRefreshRate);
    return testScript.refreshRate;
}

int playerInit() {
    if (callFails(PlayerOp::init)) {
        return 0;
    }
    testPlayer.initialised = true;
    return 1;
}

MusicModule playerLoadModule(const char* fileName) {
    if (callFails(PlayerOp::loadModule, std::string("loadModule ") + fileName)) {
        return nullptr;
    }
    testPlayer.moduleLoaded = true;
    return reinterpret_cast<MusicModule>(&moduleStub);
}

int playerSetTimerCallbacks(uint32_t rateMilliHz, int displaySync, TimerCallback preRetrace,
                            TimerCallback immediateRetrace, TimerCallback inRetrace) {
    // The recorded text shows which of the three callbacks were given, with '-' for each one
    // missing.
    std::string text = "setTimerCallbacks " + std::to_string(rateMilliHz) + " " +
                       std::to_string(displaySync) + (preRetrace ? " pre" : " -") +
                       (immediateRetrace ? " immediate" : " -") + (inRetrace ? " in" : " -");
    if (callFails(PlayerOp::setTimerCallbacks, std::move(text))) {
        return 0;
    }
    testPlayer.timerInstalled = true;
    // Only the pre-retrace callback is ticked. Ticks restart one period after this call, and a
    // rate of 0 ticks at 70000 milli-Hz.
    scripted.tick = preRetrace;
    scripted.timerStart = scripted.now;
    scripted.timerRate = rateMilliHz == 0 ? 70000 : rateMilliHz;
    scripted.ticksDone = 0;
    return 1;
}

uint32_t playerPlayModule(MusicModule module, int loopSong) {
    const bool known = module == reinterpret_cast<MusicModule>(&moduleStub);
    if (callFails(PlayerOp::playModule,
                  std::string("playModule ") + (known ? "module " : "unknown ") +
                      std::to_string(loopSong))) {
        return 0;
    }
    testPlayer.playing = true;
    return testPlayHandle;
}

int playerSetSyncCallback(uint32_t playHandle, SyncCallback callback) {
    std::string text = "setSyncCallback " + std::to_string(playHandle) + (callback ? " on" : " off");
    if (callFails(PlayerOp::setSyncCallback, std::move(text))) {
        return 0;
    }
    // With no callback installed, testAdvanceMilliseconds still uses up due syncs without
    // delivering them.
    testPlayer.syncInstalled = callback != nullptr;
    scripted.sync = callback;
    // Sync events scripted before this moment were played without a callback.
    while (scripted.nextSync < testScript.syncs.size() &&
           testScript.syncs[scripted.nextSync].atMs * nanosecondsPerMs <= scripted.now) {
        ++scripted.nextSync;
    }
    return 1;
}

int playerGetPlayStatus(uint32_t playHandle, PlayStatus* status) {
    if (callFails(PlayerOp::getPlayStatus, "getPlayStatus " + std::to_string(playHandle))) {
        return 0;
    }
    if (testScript.playStatuses.empty()) {
        *status = PlayStatus{};
        status->syncInfo = -1;
    } else {
        // Example: with three scripted answers, the fifth query gets the third.
        const size_t last = testScript.playStatuses.size() - 1;
        *status = testScript.playStatuses[std::min(playStatusQueries, last)];
    }
    ++playStatusQueries;
    return 1;
}

int playerStopModule(uint32_t playHandle) {
    if (callFails(PlayerOp::stopModule, "stopModule " + std::to_string(playHandle))) {
        return 0;
    }
    testPlayer.playing = false;
    return 1;
}

int playerFreeModule(MusicModule module) {
    const bool known = module == reinterpret_cast<MusicModule>(&moduleStub);
    if (callFails(PlayerOp::freeModule, known ? "freeModule module" : "freeModule unknown")) {
        return 0;
    }
    testPlayer.moduleLoaded = false;
    return 1;
}

int playerRemoveTimerCallbacks() {
    if (callFails(PlayerOp::removeTimerCallbacks)) {
        return 0;
    }
    testPlayer.timerInstalled = false;
    scripted.tick = nullptr;
    return 1;
}

int playerClose() {
    // Shutting down releases everything, even when it reports a failure.
    const bool failed = callFails(PlayerOp::close);
    // moduleLoaded is left as it is; only freeModule clears it.
    testPlayer.shutDown = true;
    testPlayer.initialised = false;
    testPlayer.timerInstalled = false;
    testPlayer.playing = false;
    testPlayer.syncInstalled = false;
    scripted.tick = nullptr;
    scripted.sync = nullptr;
    return failed ? 0 : 1;
}

int playerLastError() {
    (void)callFails(PlayerOp::lastError);
    return testPlayer.lastError;
}

const char* playerErrorMessage(int errorCode) {
    (void)callFails(PlayerOp::errorMessage, "errorMessage " + std::to_string(errorCode));
    // The text lives until the next call.
    static std::string message;
    message = "test error " + std::to_string(errorCode);
    return message.c_str();
}

// Console, keys and time.

void consoleUnbuffered() {
    record(EventKind::unbuffered);
}

void platformConsoleText(ConsoleCall call, std::string_view text) {
    record(call == ConsoleCall::line ? EventKind::line : EventKind::print, std::string(text));
}

// A screen change leaves no event.
void platformScreenChanged() {}

int consoleKeyWaiting() {
    // A key is waiting only once its scripted time has come, and asking does not consume it.
    const bool waiting = scripted.keysRead < testScript.keys.size() &&
                         testScript.keys[scripted.keysRead].atMs * nanosecondsPerMs <= scripted.now;
    record(EventKind::keyWaiting, {}, waiting ? 1 : 0);
    return waiting ? 1 : 0;
}

int consoleReadKey() {
    // Reading past the script ends the run with testScriptExhaustedCode.
    if (scripted.keysRead >= testScript.keys.size()) {
        scriptExhausted("consoleReadKey with no key left in the script");
    }
    const ScriptedKey& key = testScript.keys[scripted.keysRead++];
    const uint64_t at = key.atMs * nanosecondsPerMs;
    if (at > scripted.now) {  // the read waits for the key
        // The wait rounds up to whole milliseconds. Example: at 14285714 ns, a key at 20 ms
        // advances time by 6 ms, to 20285714 ns. Events due in the meantime are recorded before
        // the key read.
        testAdvanceMilliseconds((at - scripted.now + nanosecondsPerMs - 1) / nanosecondsPerMs);
    }
    record(EventKind::keyRead, {}, key.code);
    return key.code;
}

void delayMs(uint32_t milliseconds) {
    record(EventKind::delay, {}, milliseconds);
    testAdvanceMilliseconds(milliseconds);
}

void platformExit(int exitCode) {
    finish(exitCode);
}

void showPartStarted(ShowPart part) {
    record(EventKind::partStarted, {}, static_cast<int64_t>(part));
}

// Video.

void platformVideoModeSet(VideoCall call, int mode) {
    record(call == VideoCall::library ? EventKind::videoMode : EventKind::biosMode, {}, mode);
}

void screenUpdated() {
    record(EventKind::screenUpdate);
    // The hook runs before time moves on. With msPerScreenUpdate 0, events due now are still
    // delivered.
    if (testScript.onScreenUpdated) {
        testScript.onScreenUpdated();
    }
    testAdvanceMilliseconds(testScript.msPerScreenUpdate);
}

// Ports.

uint8_t readPort(uint16_t port) {
    const uint8_t value = hardwareReadPort(port);
    record(EventKind::portRead, {}, port, value);
    return value;
}

void writePort(uint16_t port, uint8_t value) {
    record(EventKind::portWrite, {}, port, value);
    hardwareWritePort(port, value);
}

// Memory.

void* allocateMemory(std::size_t bytes) {
    ++allocations;
    // Allocations count from 1, so a failAllocation of 0 never matches and no allocation fails.
    void* block = allocations == testScript.failAllocation ? nullptr : std::malloc(bytes);
    record(EventKind::allocation, {}, static_cast<int64_t>(bytes), block != nullptr ? 1 : 0);
    return block;
}

void releaseMemory(void* block) {
    // Each release is recorded, null blocks included.
    record(EventKind::release);
    std::free(block);
}
