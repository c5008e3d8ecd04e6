/*
 * Plays XM modules through libxmp from one global state and ties the music to the program's
 * display frames. A module is read whole into memory, scanned for its W sync parameters, then
 * loaded into its own libxmp context in one of 16 slots; one module plays at a time, named by a
 * play handle. Each rendered tick is queued with its position and syncs and becomes the heard
 * status, with sync callbacks, only once audio up to its start has been handed out.
 * coreAdvanceFrame runs the timer callback once per display frame and hands out that frame's share
 * of samples from a ring of rendered, unheard audio.
 */
#include "platform/player_core.h"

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

// Owned by one slot of core.modules from a successful load until coreFreeModule or coreClose
// passes it to releaseModule.
struct LoadedModule {
    xmp_context context = nullptr;
    XmSyncTable syncs;
    uint32_t firstPattern = 0;  // pattern at order position 0
};

namespace {

// A rendered tick waiting to be heard.
struct PendingTick {
    // renderedFrames when the tick was rendered, that is, its first sample frame; coreHear
    // delivers the tick once more frames than that have been handed out.
    uint64_t startFrame = 0;
    PlayStatus status;  // position, pattern, row and loopCount of the tick
    bool rowStart = false;
    std::span<const uint8_t> syncs;  // W parameters of the row when rowStart
};

// Ticks rendered but not yet heard; when the ring is full, coreRenderTick delivers the oldest
// early instead of dropping it.
constexpr size_t pendingCapacity = 256;
constexpr size_t maxModules = 16;
constexpr size_t messageBytes = 512;
constexpr int channelsPerFrame = 2;

struct Core {
    int lastError = playerErrorNone;
    std::array<char, messageBytes> message{};  // of lastError

    int mixingRate = 0;  // 0 until coreInit
    std::array<LoadedModule*, maxModules> modules{};

    LoadedModule* playing = nullptr;
    uint32_t playHandle = 0;
    // Counter behind play handles, so a handle from an earlier playback does not match the current
    // one until the counter wraps.
    uint32_t lastHandle = 0;
    bool loopSong = true;
    // Set once libxmp reports the end or a non-looping song wraps; rendering stays off until
    // stopPlayback or corePlay clears it.
    bool ended = false;
    uint64_t renderedFrames = 0;
    // Status of the last tick delivered, which coreGetStatus reports; it lags the rendered
    // position by the audio still buffered.
    PlayStatus heard;
    SyncCallback sync = nullptr;
    // Reused for each tick; the span coreRenderTick returns points into the buffer libxmp reports
    // here, which the next xmp_play_frame reuses, so coreAdvanceFrame copies it into the ring at
    // once.
    xmp_frame_info frameInfo{};

    std::array<PendingTick, pendingCapacity> pending{};
    size_t pendingFirst = 0;
    size_t pendingCount = 0;

    TimerCallback timer = nullptr;
    uint32_t timerRate = 0;

    // Virtual time: audio rendered but not yet handed out.
    std::vector<int16_t> fifo;  // interleaved stereo ring
    size_t fifoFirst = 0;       // in sample frames
    size_t fifoFrames = 0;
    // Restarted by coreSetTimer, so the per-frame sample schedule begins again at frame 0 with
    // each new rate.
    uint64_t framesAdvanced = 0;  // display frames since the timer was set
    uint64_t framesHandedOut = 0;  // music sample frames handed out
};

Core core;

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

// Returns the slot holding this pointer so callers can clear it; a null or unknown pointer gives
// null. Pointers are only compared, never dereferenced, so a freed module's stale pointer is
// rejected before use.
LoadedModule** findModule(const LoadedModule* module) {
    if (module == nullptr) {
        return nullptr;
    }
    for (LoadedModule*& slot : core.modules) {
        if (slot == module) {
            return &slot;
        }
    }
    return nullptr;
}

bool checkHandle(uint32_t playHandle) {
    // Handle 0 is what failing calls return, so it never names a playback; a handle from before
    // the last stop or corePlay fails too.
    if (core.playing == nullptr || playHandle == 0 || playHandle != core.playHandle) {
        coreFail(playerErrorInvalidHandle, "Invalid play handle %u", playHandle);
        return false;
    }
    return true;
}

// strerror's text with a lower-case first letter, to follow "file: ".
void describeErrno(int number, std::array<char, 128>& text) {
    (void)std::snprintf(text.data(), text.size(), "%s", std::strerror(number));
    if (text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
}

// Reads the whole file; false with the error recorded.
bool readModuleFile(const char* fileName, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        const int number = errno;
        if (number == ENOENT) {
            coreFail(playerErrorNoSuchFile, "Cannot load %s: no such file", fileName);
        } else {
            std::array<char, 128> text{};
            describeErrno(number, text);
            coreFail(playerErrorReadFailed, "Cannot load %s: %s", fileName, text.data());
        }
        return false;
    }
    // Reads in 64 KiB pieces; the size check comes before each append, so bytes never grow past
    // coreMaxModuleBytes.
    std::array<uint8_t, 65536> chunk{};
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        if (bytes.size() + got > coreMaxModuleBytes) {
            coreFail(playerErrorFileTooLarge, "Cannot load %s: the file is larger than %zu MB", fileName,
                     coreMaxModuleBytes >> 20);
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        // A short read ends the loop; ferror tells a read failure from the end of the file, which
        // for a file of whole chunks shows as a read of 0.
        if (got < chunk.size()) {
            if (std::ferror(file) != 0) {
                std::array<char, 128> text{};
                describeErrno(errno, text);
                coreFail(playerErrorReadFailed, "Cannot load %s: %s", fileName, text.data());
                ok = false;
            }
            break;
        }
    }
    (void)std::fclose(file);
    return ok;
}

bool scanModule(const char* fileName, std::vector<uint8_t>& bytes, XmSyncTable& syncs) {
    const XmScanResult result = scanXmSyncs(bytes, syncs);
    switch (result) {
        case XmScanResult::ok:
            return true;
        case XmScanResult::empty:
            coreFail(playerErrorEmptyModule, "Cannot load %s: the file is empty", fileName);
            break;
        case XmScanResult::notXm:
            coreFail(playerErrorNotXm, "Cannot load %s: not an XM module", fileName);
            break;
        case XmScanResult::unsupportedVersion:
            // The version's high byte prints as the major number and its low byte as two hex
            // digits, so 0x0104 prints as 1.04.
            coreFail(playerErrorXmVersion, "Cannot load %s: XM version %d.%02x is not supported (only 1.04)",
                     fileName, syncs.version >> 8, syncs.version & 0xFF);
            break;
        case XmScanResult::truncated:
            coreFail(playerErrorTruncatedModule, "Cannot load %s: %s", fileName, xmScanResultText(result));
            break;
        case XmScanResult::badHeader:
        case XmScanResult::badPattern:
            coreFail(playerErrorCorruptModule, "Cannot load %s: %s", fileName, xmScanResultText(result));
            break;
    }
    return false;
}

// Takes a module whether or not its context was created; deleting the module also drops its sync
// table.
void releaseModule(LoadedModule* module) {
    if (module->context != nullptr) {
        xmp_free_context(module->context);  // also releases the loaded module
    }
    delete module;
}

// Drops queued ticks without delivering them: no sync calls are made for them and heard keeps its
// last value.
void discardPending() {
    core.pendingFirst = 0;
    core.pendingCount = 0;
}

// Does nothing to libxmp when nothing plays; renderedFrames and framesHandedOut are left for
// corePlay to reset.
void stopPlayback() {
    if (core.playing != nullptr) {
        xmp_end_player(core.playing->context);
    }
    core.playing = nullptr;
    core.playHandle = 0;
    core.ended = false;
    core.sync = nullptr;
    core.fifoFirst = 0;
    core.fifoFrames = 0;
    discardPending();
}

// Delivers the oldest pending tick: its status, then its sync calls in
// channel order.
void deliverOldest() {
    const PendingTick& tick = core.pending[core.pendingFirst];
    core.pendingFirst = (core.pendingFirst + 1) % pendingCapacity;
    --core.pendingCount;
    core.heard.position = tick.status.position;
    core.heard.pattern = tick.status.pattern;
    core.heard.row = tick.status.row;
    core.heard.loopCount = tick.status.loopCount;
    // The status is copied before this test, so ticks without syncs still move the position;
    // syncInfo changes only on a row with W values and then holds its last one.
    if (!tick.rowStart || tick.syncs.empty()) {
        return;
    }
    core.heard.syncInfo = tick.syncs.back();
    // Every value of the row is passed, duplicates included; with no callback only syncInfo is
    // updated.
    for (const uint8_t value : tick.syncs) {
        if (core.sync != nullptr) {
            core.sync(value, tick.status.position, tick.status.row);
        }
    }
}

size_t fifoCapacityFrames() {
    return core.fifo.size() / channelsPerFrame;
}

// Appends audio to the virtual-time ring.
void fifoPush(std::span<const int16_t> audio) {
    const size_t capacity = fifoCapacityFrames();
    // Audio beyond the free space is dropped; coreAdvanceFrame pushes only while the ring holds
    // less than one frame's share, which the sizing in coreInit allows for.
    const size_t frames = std::min(audio.size() / channelsPerFrame, capacity - core.fifoFrames);
    size_t at = (core.fifoFirst + core.fifoFrames) % capacity;
    for (size_t i = 0; i < frames; ++i) {
        core.fifo[at * 2] = audio[i * 2];
        core.fifo[at * 2 + 1] = audio[i * 2 + 1];
        at = at + 1 == capacity ? 0 : at + 1;
    }
    core.fifoFrames += frames;
}

// The caller keeps frames within fifoFrames and out at least twice frames long; coreAdvanceFrame
// ensures both with its min calls.
void fifoPop(std::span<int16_t> out, size_t frames) {
    const size_t capacity = fifoCapacityFrames();
    for (size_t i = 0; i < frames; ++i) {
        out[i * 2] = core.fifo[core.fifoFirst * 2];
        out[i * 2 + 1] = core.fifo[core.fifoFirst * 2 + 1];
        core.fifoFirst = core.fifoFirst + 1 == capacity ? 0 : core.fifoFirst + 1;
    }
    core.fifoFrames -= frames;
}

// Sample frames handed out by the end of display frame k since the timer
// was set: k frame periods, rounded down, so no fraction is ever lost.
uint64_t framesByDisplayFrame(uint64_t k) {
    // At 48000 Hz and 70000 milli-Hz, frame 1 ends at 685 and frame 2 at 1371, so the frames get
    // 685 then 686 samples and the remainder carries over.
    return k * static_cast<uint64_t>(core.mixingRate) * 1000 / core.timerRate;
}

}  // namespace

// Records the code with its formatted message, cut to 511 characters; callers then return their
// own failure value.
void coreFail(int code, const char* format, ...) {
    core.lastError = code;
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above; analyzer false positive
    (void)std::vsnprintf(core.message.data(), core.message.size(), format, arguments);
    va_end(arguments);
}

void coreClearError() {
    core.lastError = playerErrorNone;
    core.message[0] = '\0';
}

int coreLastError() {
    return core.lastError;
}

const char* coreErrorMessage(int code) {
    // The detailed message applies only to the code last recorded; any other code, or the last one
    // after coreClearError, gets the fixed text.
    if (code != playerErrorNone && code == core.lastError && core.message[0] != '\0') {
        return core.message.data();
    }
    return generalMessage(code);
}

int coreInit(int mixingRate) {
    if (mixingRate < coreMinMixingRate || mixingRate > coreMaxMixingRate) {
        coreFail(playerErrorMixingRate, "Unsupported mixing rate %d Hz (%d to %d)", mixingRate,
                 coreMinMixingRate, coreMaxMixingRate);
        return 0;
    }
    // The virtual-time ring holds one frame at the slowest timer rate plus
    // one tick at the slowest tempo.
    const size_t frames = static_cast<size_t>(mixingRate) * 1000 / coreMinTimerRate + 1 +
                          static_cast<size_t>(mixingRate) * 5 / 2 / XMP_MIN_BPM + 1;
    try {
        core.fifo.assign(frames * channelsPerFrame, 0);
    } catch (const std::bad_alloc&) {
        coreFail(playerErrorOutOfMemory, "Out of memory for the mixing buffers");
        return 0;
    }
    // Set only after the ring exists, since corePlay treats a non-zero rate as initialised.
    core.mixingRate = mixingRate;
    return 1;
}

int coreMixingRate() {
    return core.mixingRate;
}

void coreClose() {
    // Playback stops before the modules are released, since libxmp's player runs on the playing
    // module's context.
    stopPlayback();
    for (LoadedModule*& slot : core.modules) {
        if (slot != nullptr) {
            releaseModule(slot);
            slot = nullptr;
        }
    }
    core.timer = nullptr;
    core.timerRate = 0;
    core.mixingRate = 0;
    core.renderedFrames = 0;
    core.framesHandedOut = 0;
    // Swapping with an empty vector releases the ring's memory, which clear would keep; corePlay
    // then fails until coreInit is called again.
    std::vector<int16_t>().swap(core.fifo);
    core.heard = PlayStatus{};
}

MusicModule coreLoadModule(const char* fileName) {
    // A free slot is found first, so nothing is read when 16 modules are loaded.
    LoadedModule** slot = nullptr;
    for (LoadedModule*& candidate : core.modules) {
        if (candidate == nullptr) {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr) {
        coreFail(playerErrorTooManyModules, "Cannot load %s: %zu modules are loaded already", fileName,
                 maxModules);
        return nullptr;
    }
    auto* module = new (std::nothrow) LoadedModule;
    if (module == nullptr) {
        coreFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", fileName);
        return nullptr;
    }
    try {
        std::vector<uint8_t> bytes;
        // The scan reports format errors in this module's own terms before libxmp is tried, and
        // fills the sync table.
        if (!readModuleFile(fileName, bytes) || !scanModule(fileName, bytes, module->syncs)) {
            delete module;
            return nullptr;
        }
        module->context = xmp_create_context();
        if (module->context == nullptr) {
            coreFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", fileName);
            delete module;
            return nullptr;
        }
        const int result =
            xmp_load_module_from_memory(module->context, bytes.data(), static_cast<long>(bytes.size()));
        if (result != 0) {
            // libxmp's system error is reported as lack of memory; every other failure as a
            // corrupt module.
            if (result == -XMP_ERROR_SYSTEM) {
                coreFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", fileName);
            } else {
                coreFail(playerErrorCorruptModule, "Cannot load %s: the module is corrupt (libxmp cannot load it)",
                         fileName);
            }
            releaseModule(module);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        coreFail(playerErrorOutOfMemory, "Cannot load %s: out of memory", fileName);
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

int coreFreeModule(MusicModule module) {
    LoadedModule** slot = findModule(module);
    if (slot == nullptr) {
        coreFail(playerErrorInvalidModule, "Invalid module");
        return 0;
    }
    // Stopping first ends the libxmp player before its context is freed.
    if (core.playing == module) {
        stopPlayback();
    }
    releaseModule(module);
    *slot = nullptr;
    return 1;
}

uint32_t corePlay(MusicModule module, int loopSong) {
    if (core.mixingRate == 0) {
        coreFail(playerErrorNotInitialised, "The player is not initialised");
        return 0;
    }
    if (findModule(module) == nullptr) {
        coreFail(playerErrorInvalidModule, "Invalid module");
        return 0;
    }
    if (core.playing != nullptr) {
        coreFail(playerErrorAlreadyPlaying, "A module is already playing");
        return 0;
    }
    if (xmp_start_player(module->context, core.mixingRate, 0) != 0) {
        coreFail(playerErrorOutOfMemory, "Cannot start playing: out of memory");
        return 0;
    }
    core.playing = module;
    core.loopSong = loopSong != 0;
    core.ended = false;
    // Counters restart with each playback, so tick start frames and frames handed out share a zero
    // point.
    core.renderedFrames = 0;
    core.framesHandedOut = 0;
    core.fifoFirst = 0;
    core.fifoFrames = 0;
    discardPending();
    // Until the first tick is heard, the status shows the start of the song at the first order
    // position's pattern.
    core.heard = PlayStatus{0, module->firstPattern, 0, -1, 0};
    ++core.lastHandle;
    // After wrapping past the largest value the counter skips 0, the failure value.
    if (core.lastHandle == 0) {
        core.lastHandle = 1;  // 0 means failure
    }
    core.playHandle = core.lastHandle;
    return core.playHandle;
}

int coreStop(uint32_t playHandle) {
    if (!checkHandle(playHandle)) {
        return 0;
    }
    stopPlayback();
    return 1;
}

uint32_t coreSongMilliseconds() {
    if (core.playing == nullptr) {
        return 0;
    }
    xmp_frame_info info{};
    xmp_get_frame_info(core.playing->context, &info);
    return info.total_time > 0 ? static_cast<uint32_t>(info.total_time) : 0;
}

bool corePlaying() {
    return core.playing != nullptr;
}

MusicModule corePlayingModule() {
    return core.playing;
}

int coreSetSyncCallback(uint32_t playHandle, SyncCallback callback) {
    if (!checkHandle(playHandle)) {
        return 0;
    }
    // A null callback stops the sync calls; syncInfo in the status still updates.
    core.sync = callback;
    return 1;
}

int coreGetStatus(uint32_t playHandle, PlayStatus* status) {
    if (!checkHandle(playHandle)) {
        return 0;
    }
    *status = core.heard;
    return 1;
}

int coreSetTimer(uint32_t rateMilliHz, TimerCallback callback) {
    // A null callback clears the timer whatever the rate; otherwise rates below coreMinTimerRate
    // are refused.
    if (callback != nullptr && rateMilliHz < coreMinTimerRate) {
        coreFail(playerErrorTimerRate, "Unsupported timer rate %u milli-Hz", rateMilliHz);
        return 0;
    }
    core.timer = callback;
    core.timerRate = callback != nullptr ? rateMilliHz : 0;
    core.framesAdvanced = 0;
    return 1;
}

uint32_t coreTimerRate() {
    return core.timerRate;
}

void coreTimerTick() {
    if (core.timer != nullptr) {
        core.timer();
    }
}

bool coreRenderTick(std::span<const int16_t>& audio) {
    if (core.playing == nullptr || core.ended) {
        return false;
    }
    xmp_frame_info& info = core.frameInfo;
    const int result = xmp_play_frame(core.playing->context);
    xmp_get_frame_info(core.playing->context, &info);
    if (result != 0 || (!core.loopSong && info.loop_count > 0)) {
        // Without looping the module ends where it would wrap.
        core.ended = true;
        return false;
    }
    if (core.pendingCount == pendingCapacity) {
        deliverOldest();  // never reached at sane timer rates; nothing is lost
    }
    // The new tick takes the slot after the last queued one; its startFrame is read before
    // renderedFrames counts its audio.
    PendingTick& tick = core.pending[(core.pendingFirst + core.pendingCount) % pendingCapacity];
    ++core.pendingCount;
    tick.startFrame = core.renderedFrames;
    tick.status.position = static_cast<uint32_t>(info.pos);
    tick.status.pattern = static_cast<uint32_t>(info.pattern);
    tick.status.row = static_cast<uint32_t>(info.row);
    tick.status.loopCount = static_cast<uint32_t>(info.loop_count);
    // Frame 0 in libxmp's frame info is the row's first tick, the only one that carries the row's
    // syncs.
    tick.rowStart = info.frame == 0;
    tick.syncs = tick.rowStart ? xmRowSyncs(core.playing->syncs, info.pattern, info.row)
                               : std::span<const uint8_t>{};
    // buffer_size is in bytes; a negative value is treated as no audio.
    const size_t samples = static_cast<size_t>(std::max(info.buffer_size, 0)) / sizeof(int16_t);
    audio = std::span<const int16_t>(static_cast<const int16_t*>(info.buffer), samples);
    core.renderedFrames += samples / channelsPerFrame;
    return true;
}

uint64_t coreRenderedFrames() {
    return core.renderedFrames;
}

void coreHear(uint64_t heardEnd) {
    // A tick is heard once any of its samples has been handed out, that is, once its start frame
    // is below heardEnd.
    while (core.pendingCount > 0 && core.pending[core.pendingFirst].startFrame < heardEnd) {
        deliverOldest();
    }
}

size_t coreAdvanceFrame(std::span<int16_t> out) {
    // The timer runs first, so a callback that starts or stops music affects this frame's audio.
    coreTimerTick();
    if (core.timerRate == 0 || core.mixingRate == 0) {
        return 0;
    }
    const uint64_t k = core.framesAdvanced++;
    // This frame's share of the sample schedule, 685 or 686 at 48000 Hz and 70 Hz.
    const auto frames = static_cast<size_t>(framesByDisplayFrame(k + 1) - framesByDisplayFrame(k));
    const size_t writable = std::min(frames, out.size() / channelsPerFrame);
    std::span<const int16_t> audio;
    // Renders ticks until the ring holds the frame's share or no music is left; the rest of a tick
    // stays in the ring for the next frame.
    while (core.fifoFrames < writable && coreRenderTick(audio)) {
        fifoPush(audio);
    }
    const size_t music = std::min(writable, core.fifoFrames);
    fifoPop(out, music);
    // After a stop or the song's end the rest of the frame is silence.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(music * channelsPerFrame),
              out.begin() + static_cast<std::ptrdiff_t>(writable * channelsPerFrame), int16_t{0});
    core.framesHandedOut += music;
    // Delivers the ticks whose audio has now gone out, running their sync callbacks.
    coreHear(core.framesHandedOut);
    return writable;
}

size_t coreFrameSamplesMax() {
    if (core.timerRate == 0 || core.mixingRate == 0) {
        return 0;
    }
    // Samples an out buffer needs: one frame period rounded down, plus 1, in both channels; 1372
    // at 48000 Hz and 70 Hz, enough for the largest share of 686 frames.
    return (static_cast<size_t>(core.mixingRate) * 1000 / core.timerRate + 1) * channelsPerFrame;
}

void coreFadeOut(std::span<int16_t> audio) {
    // Four frames get gains 3/4, 2/4, 1/4 and 0; products are taken in 64 bits and truncated
    // toward zero, and an empty span skips the loop.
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
