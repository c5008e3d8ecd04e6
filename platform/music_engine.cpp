/*
 * Loads XM modules into fixed slots, plays at most one of them through libxmp one tick at a time,
 * and times each tick's status and W sync calls to when its audio is heard. Every call works on
 * the single global Engine, with no locking. Loading reads the file, lets scanXmSyncs record and
 * zero the W commands, then hands the image to libxmp. engineRenderTick queues each rendered tick
 * under its first sample frame, and engineHear delivers the ticks that start before the heard end.
 * engineAdvanceFrame drives this on virtual time: timer call, render into the stereo ring, one
 * display frame out, then engineHear. engineInit must come first, since enginePlay refuses to
 * start while the mixing rate is 0.
 */
#include "platform/music_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/xm_sync.h"

// One loaded module, owned by its slot in engine.modules and released only through releaseModule.
struct LoadedModule {
    xmp_context context = nullptr;
    XmSyncTable syncs;
    // Stays 0 when the module has no order entries; enginePlay puts it into the first status.
    uint32_t firstPattern = 0;  // pattern at order position 0
};

namespace {

// A rendered tick waiting to be heard.
struct PendingTick {
    // Sample frames rendered before this tick; engineHear delivers the tick once its heard end
    // passes this value.
    uint64_t startFrame = 0;
    PlayStatus status;  // position, pattern, row and loopCount of the tick
    // True on the first tick of a row (libxmp's frame 0); only those ticks carry W values.
    bool rowStart = false;
    std::span<const uint8_t> syncs;  // W parameters of the row when rowStart
};

// When the ring is full, engineRenderTick delivers the oldest tick early to make room.
constexpr size_t pendingCapacity = 256;
constexpr size_t maxModules = 16;
constexpr size_t messageBytes = 512;
// The copy loops index samples as i * 2 and i * 2 + 1, so they assume this is 2.
constexpr int channelsPerFrame = 2;

struct Engine {
    int lastError = playerErrorNone;
    std::array<char, messageBytes> message{};  // of lastError

    // enginePlay and engineAdvanceFrame check this for 0 to detect a missing engineInit.
    int mixingRate = 0;  // 0 until engineInit
    std::array<LoadedModule*, maxModules> modules{};

    LoadedModule* playing = nullptr;
    // 0 whenever nothing plays; checkHandle rejects 0 and any handle from an earlier play.
    uint32_t playHandle = 0;
    uint32_t lastHandle = 0;
    bool loopSong = true;
    // Set once the module has ended; playing stays set, so enginePlaying still reports true until
    // a stop.
    bool ended = false;
    uint64_t renderedFrames = 0;
    // Status of the last delivered tick; syncInfo keeps the last W value until another row with W
    // is delivered.
    PlayStatus heard;
    SyncCallback sync = nullptr;
    xmp_frame_info frameInfo{};

    // Ring of ticks rendered but not yet heard: the oldest is at pendingFirst, and the next free
    // slot is at (pendingFirst + pendingCount) % pendingCapacity.
    std::array<PendingTick, pendingCapacity> pending{};
    size_t pendingFirst = 0;
    size_t pendingCount = 0;

    TimerCallback timer = nullptr;
    uint32_t timerRate = 0;

    // Virtual time: audio rendered but not yet handed out.
    std::vector<int16_t> fifo;  // interleaved stereo ring
    // Index of the oldest stereo frame in fifo; the capacity is fifo.size() / 2, which is 0 before
    // engineInit.
    size_t fifoFirst = 0;       // in sample frames
    size_t fifoFrames = 0;
    // Display frames since engineSetTimer; it is the k of framesByDisplayFrame.
    uint64_t framesAdvanced = 0;  // display frames since the timer was set
    // Reset by enginePlay, not by engineSetTimer, so it counts on the same base as renderedFrames
    // and tick start frames.
    uint64_t framesHandedOut = 0;  // music sample frames handed out
};

Engine engine;

// Fixed text for each code; any unlisted code gives "Unknown error".
const char* generalMessage(int code) {
    switch (code) {
        case playerErrorNone:
            return "No error";
        case playerErrorNotInitialised:
            return "The player is not initialised";
        case playerErrorOutOfMemory:
            return "Out of memory";
        case playerErrorNoSuchFile:
            return "Cannot load the module: no such file";
        case playerErrorReadFailed:
            return "Cannot load the module: read error";
        case playerErrorNotAFile:
            return "Cannot load the module: not a regular file";
        case playerErrorFileTooLarge:
            return "Cannot load the module: the file is too large";
        case playerErrorEmptyModule:
            return "Cannot load the module: the file is empty";
        case playerErrorNotXm:
            return "Cannot load the module: not an XM module";
        case playerErrorXmVersion:
            return "Cannot load the module: unsupported XM version";
        case playerErrorCorruptModule:
            return "Cannot load the module: the module is corrupt";
        case playerErrorTruncatedModule:
            return "Cannot load the module: the module is truncated";
        case playerErrorTooManyModules:
            return "Too many modules loaded";
        case playerErrorInvalidModule:
            return "Invalid module";
        case playerErrorInvalidHandle:
            return "Invalid play handle";
        case playerErrorAlreadyPlaying:
            return "A module is already playing";
        case playerErrorMixingRate:
            return "Unsupported mixing rate";
        case playerErrorTimerRate:
            return "Unsupported timer rate";
        case playerErrorNoSoundDevice:
            return "No sound output device";
        case playerErrorSoundOutput:
            return "Cannot open the sound output";
        case playerErrorTimer:
            return "Cannot start the timer";
        case playerErrorNoTerminal:
            return "The sound setup needs an interactive terminal";
        case playerErrorTerminal:
            return "The sound setup screens failed";
        default:
            return "Unknown error";
    }
}

// Returns the slot itself so callers can clear it; null for a null pointer or one that no slot
// holds.
LoadedModule** findModule(const LoadedModule* module) {
    if (module == nullptr) {
        return nullptr;
    }
    for (LoadedModule*& slot : engine.modules) {
        if (slot == module) {
            return &slot;
        }
    }
    return nullptr;
}

// Records playerErrorInvalidHandle on failure, so callers just return 0.
bool checkHandle(uint32_t playHandle) {
    if (engine.playing == nullptr || playHandle == 0 || playHandle != engine.playHandle) {
        engineFail(playerErrorInvalidHandle, "Invalid play handle %u", playHandle);
        return false;
    }
    return true;
}

// strerror's text with a lower-case first letter, to follow "file: ".
void describeErrno(int number, std::array<char, 128>& text) {
    (void)std::snprintf(text.data(), text.size(), "%s", std::strerror(number));
    // For example "Permission denied" becomes "permission denied".
    if (text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
}

// What a file that is not a regular file is, for the message.
const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a plain file";
}

void failRead(const char* fileName, int number) {
    std::array<char, 128> text{};
    describeErrno(number, text);
    engineFail(playerErrorReadFailed, "Cannot load %s: %s", fileName, text.data());
}

// Reads the whole file; false with the error recorded. Only a regular file is
// read: the open never waits (a FIFO with no writer would block it for ever)
// and the type is checked on the open descriptor, so nothing can swap the
// file between the check and the read.
bool readModuleFile(const char* fileName, std::vector<uint8_t>& bytes) {
    const int file = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        // errno is saved at once, because the message formatting in engineFail may change it.
        const int number = errno;
        if (number == ENOENT) {
            engineFail(playerErrorNoSuchFile, "Cannot load %s: no such file", fileName);
        } else {
            failRead(fileName, number);
        }
        return false;
    }
    struct stat status {};
    if (fstat(file, &status) != 0) {
        failRead(fileName, errno);
        (void)close(file);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        engineFail(playerErrorNotAFile, "Cannot load %s: %s, not a regular file", fileName, fileKind(status.st_mode));
        (void)close(file);
        return false;
    }
    // The file is read to its end in 64 KiB chunks instead of trusting the size from fstat.
    std::array<uint8_t, 65536> chunk{};
    bool ok = true;
    for (;;) {
        const ssize_t got = read(file, chunk.data(), chunk.size());
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failRead(fileName, errno);
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        // Checked before appending: a file of exactly engineMaxModuleBytes loads, one byte more
        // fails, and the message shows 64 for the 64 MB limit.
        if (bytes.size() + static_cast<size_t>(got) > engineMaxModuleBytes) {
            engineFail(playerErrorFileTooLarge, "Cannot load %s: the file is larger than %zu MB", fileName,
                       engineMaxModuleBytes >> 20);
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    (void)close(file);
    return ok;
}

// Maps each scan result to an error code and message; only XmScanResult::ok returns true. bytes is
// changed by the scan.
bool scanModule(const char* fileName, std::vector<uint8_t>& bytes, XmSyncTable& syncs) {
    const XmScanResult result = scanXmSyncs(bytes, syncs);
    switch (result) {
        case XmScanResult::ok:
            return true;
        case XmScanResult::empty:
            engineFail(playerErrorEmptyModule, "Cannot load %s: the file is empty", fileName);
            break;
        case XmScanResult::notXm:
            engineFail(playerErrorNotXm, "Cannot load %s: not an XM module", fileName);
            break;
        case XmScanResult::unsupportedVersion:
            // Version 0x0104 prints as "1.04": the high byte with %d, the low byte with %02x.
            engineFail(playerErrorXmVersion, "Cannot load %s: XM version %d.%02x is not supported (only 1.04)",
                     fileName, syncs.version >> 8, syncs.version & 0xFF);
            break;
        case XmScanResult::truncated:
            engineFail(playerErrorTruncatedModule, "Cannot load %s: %s", fileName, xmScanResultText(result));
            break;
        case XmScanResult::badHeader:
        case XmScanResult::badPattern:
            engineFail(playerErrorCorruptModule, "Cannot load %s: %s", fileName, xmScanResultText(result));
            break;
    }
    return false;
}

void releaseModule(LoadedModule* module) {
    // The null check lets a module whose context was never created be released.
    if (module->context != nullptr) {
        xmp_free_context(module->context);  // also releases the loaded module
    }
    delete module;
}

void discardPending() {
    engine.pendingFirst = 0;
    engine.pendingCount = 0;
}

// Clears the play, the ring and the pending ticks, so nothing rendered for the old play is handed
// out or delivered later. heard and renderedFrames are left for enginePlay to reset; the timer
// stays installed.
void stopPlayback() {
    if (engine.playing != nullptr) {
        xmp_end_player(engine.playing->context);
    }
    engine.playing = nullptr;
    engine.playHandle = 0;
    engine.ended = false;
    engine.sync = nullptr;
    engine.fifoFirst = 0;
    engine.fifoFrames = 0;
    discardPending();
}

// Delivers the oldest pending tick: its status, then its sync calls in
// channel order.
void deliverOldest() {
    // The reference stays valid after the index moves on, because a slot is only rewritten by the
    // next engineRenderTick.
    const PendingTick& tick = engine.pending[engine.pendingFirst];
    engine.pendingFirst = (engine.pendingFirst + 1) % pendingCapacity;
    --engine.pendingCount;
    engine.heard.position = tick.status.position;
    engine.heard.pattern = tick.status.pattern;
    engine.heard.row = tick.status.row;
    engine.heard.loopCount = tick.status.loopCount;
    // The status is updated for every tick; syncInfo and the sync calls only for a row start that
    // has W values. A row with W 3 and then W 7 calls sync with 3 and then 7 and leaves syncInfo
    // at 7.
    if (!tick.rowStart || tick.syncs.empty()) {
        return;
    }
    engine.heard.syncInfo = tick.syncs.back();
    for (const uint8_t value : tick.syncs) {
        if (engine.sync != nullptr) {
            engine.sync(value, tick.status.position, tick.status.row);
        }
    }
}

size_t fifoCapacityFrames() {
    return engine.fifo.size() / channelsPerFrame;
}

// Appends audio to the virtual-time ring.
void fifoPush(std::span<const int16_t> audio) {
    const size_t capacity = fifoCapacityFrames();
    // Frames that do not fit are dropped. engineAdvanceFrame pushes only while fewer than one
    // display frame's worth are queued, so with the sizing in engineInit a pushed tick fits.
    const size_t frames = std::min(audio.size() / channelsPerFrame, capacity - engine.fifoFrames);
    size_t at = (engine.fifoFirst + engine.fifoFrames) % capacity;
    for (size_t i = 0; i < frames; ++i) {
        engine.fifo[at * 2] = audio[i * 2];
        engine.fifo[at * 2 + 1] = audio[i * 2 + 1];
        // Wraps the write index at the ring's end.
        at = at + 1 == capacity ? 0 : at + 1;
    }
    engine.fifoFrames += frames;
}

// The caller keeps frames at most fifoFrames and gives out room for frames * 2 samples;
// engineAdvanceFrame ensures both with std::min.
void fifoPop(std::span<int16_t> out, size_t frames) {
    const size_t capacity = fifoCapacityFrames();
    for (size_t i = 0; i < frames; ++i) {
        out[i * 2] = engine.fifo[engine.fifoFirst * 2];
        out[i * 2 + 1] = engine.fifo[engine.fifoFirst * 2 + 1];
        engine.fifoFirst = engine.fifoFirst + 1 == capacity ? 0 : engine.fifoFirst + 1;
    }
    engine.fifoFrames -= frames;
}

// Sample frames handed out by the end of display frame k since the timer
// was set: k frame periods, rounded down, so no fraction is ever lost.
uint64_t framesByDisplayFrame(uint64_t k) {
    // At 48000 Hz and 70000 milli-Hz: k = 1 gives 685 and k = 2 gives 1371, so frames get 685 and
    // 686 in turn, 685.71 on average.
    return k * static_cast<uint64_t>(engine.mixingRate) * 1000 / engine.timerRate;
}

}  // namespace

// Overwrites the previous code and message; vsnprintf truncates the message to 511 characters plus
// the terminator.
void engineFail(int code, const char* format, ...) {
    engine.lastError = code;
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above; analyzer false positive
    (void)std::vsnprintf(engine.message.data(), engine.message.size(), format, arguments);
    va_end(arguments);
}

// Emptying the message makes engineErrorMessage fall back to the general text.
void engineClearError() {
    engine.lastError = playerErrorNone;
    engine.message[0] = '\0';
}

int engineLastError() {
    return engine.lastError;
}

// After a failed load, engineErrorMessage(playerErrorNoSuchFile) gives the message that names the
// file; any other code gets the general text.
const char* engineErrorMessage(int code) {
    if (code != playerErrorNone && code == engine.lastError && engine.message[0] != '\0') {
        return engine.message.data();
    }
    return generalMessage(code);
}

int engineInit(int mixingRate) {
    if (mixingRate < engineMinMixingRate || mixingRate > engineMaxMixingRate) {
        engineFail(playerErrorMixingRate, "Unsupported mixing rate %d Hz (%d to %d)", mixingRate,
                 engineMinMixingRate, engineMaxMixingRate);
        return 0;
    }
    // The virtual-time ring holds one frame at the slowest timer rate plus
    // one tick at the slowest tempo.
    const size_t frames = static_cast<size_t>(mixingRate) * 1000 / engineMinTimerRate + 1 +
                          static_cast<size_t>(mixingRate) * 5 / 2 / XMP_MIN_BPM + 1;
    // The ring holds frames stereo pairs; at 44100 Hz the first term alone is 44100 * 1000 / 1000
    // + 1 = 44101 frames. assign can throw bad_alloc.
    try {
        engine.fifo.assign(frames * channelsPerFrame, 0);
    } catch (const std::bad_alloc&) {
        engineFail(playerErrorOutOfMemory, "Out of memory for the mixing buffers");
        return 0;
    }
    // The rate is recorded only after the allocation succeeded.
    engine.mixingRate = mixingRate;
    return 1;
}

int engineMixingRate() {
    return engine.mixingRate;
}

// Playback is stopped before the modules are freed, so libxmp's player ends while its context
// still exists. The swap frees the ring's memory, which clear would keep.
void engineClose() {
    stopPlayback();
    for (LoadedModule*& slot : engine.modules) {
        if (slot != nullptr) {
            releaseModule(slot);
            slot = nullptr;
        }
    }
    engine.timer = nullptr;
    engine.timerRate = 0;
    engine.mixingRate = 0;
    engine.renderedFrames = 0;
    engine.framesHandedOut = 0;
    std::vector<int16_t>().swap(engine.fifo);
    engine.heard = PlayStatus{};
}

namespace {

// A free module slot, or null with the failure recorded.
LoadedModule** freeModuleSlot(const char* name) {
    // A slot is filled only when takeModule succeeds, so a failed load leaves it free.
    for (LoadedModule*& candidate : engine.modules) {
        if (candidate == nullptr) {
            return &candidate;
        }
    }
    engineFail(playerErrorTooManyModules, "Cannot load %s: %zu modules are loaded already", name, maxModules);
    return nullptr;
}

// Takes a module image into the slot: its W commands are recorded and
// zeroed, then libxmp loads it from memory. Null on failure.
MusicModule takeModule(const char* name, LoadedModule** slot, std::vector<uint8_t>& bytes) {
    // Non-throwing new; the bad_alloc that the scan or libxmp loading may throw is caught below.
    auto* module = new (std::nothrow) LoadedModule;
    if (module == nullptr) {
        engineFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", name);
        return nullptr;
    }
    try {
        if (!scanModule(name, bytes, module->syncs)) {
            // No context exists yet, so a plain delete is enough.
            delete module;
            return nullptr;
        }
        module->context = xmp_create_context();
        if (module->context == nullptr) {
            engineFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", name);
            delete module;
            return nullptr;
        }
        // libxmp gets the scanned image, with the W commands already zeroed; the 64 MB limit keeps
        // the size within long.
        const int result =
            xmp_load_module_from_memory(module->context, bytes.data(), static_cast<long>(bytes.size()));
        if (result != 0) {
            // libxmp returns negated error codes: a system error counts as out of memory, anything
            // else as a corrupt module.
            if (result == -XMP_ERROR_SYSTEM) {
                engineFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", name);
            } else {
                engineFail(playerErrorCorruptModule, "Cannot load %s: the module is corrupt (libxmp cannot load it)",
                           name);
            }
            releaseModule(module);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        engineFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", name);
        releaseModule(module);
        return nullptr;
    }
    xmp_module_info info{};
    xmp_get_module_info(module->context, &info);
    if (info.mod != nullptr && info.mod->len > 0) {
        module->firstPattern = info.mod->xxo[0];
    }
    *slot = module;
    return module;
}

}  // namespace

// The slot is found before the file is read, so a full table fails without touching the file.
MusicModule engineLoadModule(const char* fileName) {
    LoadedModule** slot = freeModuleSlot(fileName);
    if (slot == nullptr) {
        return nullptr;
    }
    try {
        std::vector<uint8_t> bytes;
        if (!readModuleFile(fileName, bytes)) {
            return nullptr;
        }
        return takeModule(fileName, slot, bytes);
    } catch (const std::bad_alloc&) {
        engineFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", fileName);
        return nullptr;
    }
}

MusicModule engineLoadModuleFromMemory(const char* name, std::span<const uint8_t> bytes) {
    LoadedModule** slot = freeModuleSlot(name);
    if (slot == nullptr) {
        return nullptr;
    }
    // The limit is checked before the copy is made.
    if (bytes.size() > engineMaxModuleBytes) {
        engineFail(playerErrorFileTooLarge, "Cannot load %s: the file is larger than %zu MB", name,
                   engineMaxModuleBytes >> 20);
        return nullptr;
    }
    try {
        // A copy is needed because the scan changes the bytes and the caller's span is const.
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        return takeModule(name, slot, image);
    } catch (const std::bad_alloc&) {
        engineFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", name);
        return nullptr;
    }
}

int engineFreeModule(MusicModule module) {
    LoadedModule** slot = findModule(module);
    if (slot == nullptr) {
        engineFail(playerErrorInvalidModule, "Invalid module");
        return 0;
    }
    // A playing module is stopped first, so engine.playing never refers to a freed module.
    if (engine.playing == module) {
        stopPlayback();
    }
    releaseModule(module);
    *slot = nullptr;
    return 1;
}

uint32_t enginePlay(MusicModule module, int loopSong) {
    if (engine.mixingRate == 0) {
        engineFail(playerErrorNotInitialised, "The player is not initialised");
        return 0;
    }
    if (findModule(module) == nullptr) {
        engineFail(playerErrorInvalidModule, "Invalid module");
        return 0;
    }
    if (engine.playing != nullptr) {
        engineFail(playerErrorAlreadyPlaying, "A module is already playing");
        return 0;
    }
    // Every start failure is reported as out of memory.
    if (xmp_start_player(module->context, engine.mixingRate, 0) != 0) {
        engineFail(playerErrorOutOfMemory, "Cannot start playing: out of memory");
        return 0;
    }
    engine.playing = module;
    engine.loopSong = loopSong != 0;
    engine.ended = false;
    engine.renderedFrames = 0;
    engine.framesHandedOut = 0;
    engine.fifoFirst = 0;
    engine.fifoFrames = 0;
    discardPending();
    // Position 0, the first pattern, row 0, syncInfo -1 because no W has been heard, loopCount 0.
    engine.heard = PlayStatus{0, module->firstPattern, 0, -1, 0};
    ++engine.lastHandle;
    // After 4294967295 the increment wraps to 0, which is skipped to 1.
    if (engine.lastHandle == 0) {
        engine.lastHandle = 1;  // 0 means failure
    }
    engine.playHandle = engine.lastHandle;
    return engine.playHandle;
}

int engineStop(uint32_t playHandle) {
    if (!checkHandle(playHandle)) {
        return 0;
    }
    stopPlayback();
    return 1;
}

uint32_t engineSongMilliseconds() {
    if (engine.playing == nullptr) {
        return 0;
    }
    xmp_frame_info info{};
    xmp_get_frame_info(engine.playing->context, &info);
    // total_time from libxmp; 0 or a negative value gives 0.
    return info.total_time > 0 ? static_cast<uint32_t>(info.total_time) : 0;
}

bool enginePlaying() {
    return engine.playing != nullptr;
}

MusicModule enginePlayingModule() {
    return engine.playing;
}

int engineSetSyncCallback(uint32_t playHandle, SyncCallback callback) {
    if (!checkHandle(playHandle)) {
        return 0;
    }
    engine.sync = callback;
    return 1;
}

int engineGetStatus(uint32_t playHandle, PlayStatus* status) {
    if (!checkHandle(playHandle)) {
        return 0;
    }
    *status = engine.heard;
    return 1;
}

// A null callback is always accepted and sets the rate to 0. framesAdvanced restarts so that the
// fractional carry starts over at the new rate.
int engineSetTimer(uint32_t rateMilliHz, TimerCallback callback) {
    if (callback != nullptr && rateMilliHz < engineMinTimerRate) {
        engineFail(playerErrorTimerRate, "Unsupported timer rate %u milli-Hz", rateMilliHz);
        return 0;
    }
    engine.timer = callback;
    engine.timerRate = callback != nullptr ? rateMilliHz : 0;
    engine.framesAdvanced = 0;
    return 1;
}

uint32_t engineTimerRate() {
    return engine.timerRate;
}

void engineTimerTick() {
    if (engine.timer != nullptr) {
        engine.timer();
    }
}

// Once the module ends, later calls return false without calling libxmp. The tick that would wrap
// is neither queued nor handed out.
bool engineRenderTick(std::span<const int16_t>& audio) {
    if (engine.playing == nullptr || engine.ended) {
        return false;
    }
    xmp_frame_info& info = engine.frameInfo;
    const int result = xmp_play_frame(engine.playing->context);
    xmp_get_frame_info(engine.playing->context, &info);
    if (result != 0 || (!engine.loopSong && info.loop_count > 0)) {
        // Without looping the module ends where it would wrap.
        engine.ended = true;
        return false;
    }
    if (engine.pendingCount == pendingCapacity) {
        deliverOldest();  // never reached at sane timer rates; nothing is lost
    }
    // Takes the next free ring slot; the previous contents of that slot are overwritten.
    PendingTick& tick = engine.pending[(engine.pendingFirst + engine.pendingCount) % pendingCapacity];
    ++engine.pendingCount;
    tick.startFrame = engine.renderedFrames;
    tick.status.position = static_cast<uint32_t>(info.pos);
    tick.status.pattern = static_cast<uint32_t>(info.pattern);
    tick.status.row = static_cast<uint32_t>(info.row);
    tick.status.loopCount = static_cast<uint32_t>(info.loop_count);
    tick.rowStart = info.frame == 0;
    tick.syncs = tick.rowStart ? xmRowSyncs(engine.playing->syncs, info.pattern, info.row)
                               : std::span<const uint8_t>{};
    // buffer_size is in bytes: 1764 bytes make 882 samples, that is 441 stereo frames; a negative
    // size counts as 0.
    const size_t samples = static_cast<size_t>(std::max(info.buffer_size, 0)) / sizeof(int16_t);
    audio = std::span<const int16_t>(static_cast<const int16_t*>(info.buffer), samples);
    engine.renderedFrames += samples / channelsPerFrame;
    return true;
}

uint64_t engineRenderedFrames() {
    return engine.renderedFrames;
}

void engineHear(uint64_t heardEnd) {
    // Delivers ticks in render order; a tick with startFrame 441 stays for heardEnd 441 and is
    // delivered at 442.
    while (engine.pendingCount > 0 && engine.pending[engine.pendingFirst].startFrame < heardEnd) {
        deliverOldest();
    }
}

size_t engineAdvanceFrame(std::span<int16_t> out) {
    // The timer is called before the rate check, so it runs even when 0 is returned.
    engineTimerTick();
    if (engine.timerRate == 0 || engine.mixingRate == 0) {
        return 0;
    }
    const uint64_t k = engine.framesAdvanced++;
    const auto frames = static_cast<size_t>(framesByDisplayFrame(k + 1) - framesByDisplayFrame(k));
    // If out is smaller than the frame period, the frames beyond its room are not written, and
    // framesAdvanced moves on anyway.
    const size_t writable = std::min(frames, out.size() / channelsPerFrame);
    std::span<const int16_t> audio;
    // Renders whole ticks until the ring covers the frame or the module ends; the rest of the last
    // tick waits in the ring for the next frame.
    while (engine.fifoFrames < writable && engineRenderTick(audio)) {
        fifoPush(audio);
    }
    const size_t music = std::min(writable, engine.fifoFrames);
    fifoPop(out, music);
    // Frames that music could not fill (no module or an ended one) are silence.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(music * channelsPerFrame),
              out.begin() + static_cast<std::ptrdiff_t>(writable * channelsPerFrame), int16_t{0});
    engine.framesHandedOut += music;
    // Ticks are delivered in the display frame that hands out their first sample frame.
    engineHear(engine.framesHandedOut);
    return writable;
}

size_t engineFrameSamplesMax() {
    if (engine.timerRate == 0 || engine.mixingRate == 0) {
        return 0;
    }
    // The + 1 covers frames that get the rounded-up share: 48000 Hz at 70000 milli-Hz gives (685 +
    // 1) * 2 = 1372 samples.
    return (static_cast<size_t>(engine.mixingRate) * 1000 / engine.timerRate + 1) * channelsPerFrame;
}

void engineFadeOut(std::span<int16_t> audio) {
    const size_t frames = audio.size() / channelsPerFrame;
    for (size_t i = 0; i < frames; ++i) {
        // Gain falls from 1 to 0 over the frames; the last frame is silent.
        const int64_t remaining = static_cast<int64_t>(frames - 1 - i);
        const auto scale = [&](int16_t sample) {
            return static_cast<int16_t>(sample * remaining / static_cast<int64_t>(frames));
        };
        audio[i * 2] = scale(audio[i * 2]);
        audio[i * 2 + 1] = scale(audio[i * 2 + 1]);
    }
}
