// The music player: module playback, the per-frame timer, sync callbacks,
// sound configuration and its error reporting. Implemented once per
// platform (live, capture, test) and chosen at link time.
//
// Every operation that returns int gives nonzero for success and 0 for
// failure unless noted; after a failure playerLastError() says why.
#pragma once

#include <cstdint>

// The player's status record, five 32-bit words in this order.
struct PlayStatus {
    uint32_t position = 0;  // order-list position, 0 is the first
    uint32_t pattern = 0;   // pattern being played
    uint32_t row = 0;       // row within that pattern
    int32_t syncInfo = 0;   // parameter of the last sync command, -1 before any
    uint32_t loopCount = 0; // times the module wrapped to its restart position
};

// A loaded module, owned by the player; null means failure.
struct LoadedModule;
using MusicModule = LoadedModule*;

using TimerCallback = void (*)();
using SyncCallback = void (*)(uint32_t syncValue, uint32_t position, uint32_t row);

// Sets the player's defaults; its result is ignored by the caller.
int playerStartup();
// Nonzero when a sound device was chosen automatically.
int playerDetectSoundCard();
// Interactive sound configuration on the text console. Nonzero when the user
// accepted a configuration; 0 when cancelled (last error 0) or failed.
int playerSetupScreens();
// The display's refresh rate in milli-Hz, 0 when it cannot be measured.
uint32_t playerMeasureRefreshRate();
// Opens sound output, timer and mixer with the chosen configuration.
int playerInit();
// Reads a whole XM file; null on failure.
MusicModule playerLoadModule(const char* fileName);
// From now on preRetrace is called once per display frame at rateMilliHz,
// just before the vertical retrace. The two other callbacks may be null.
int playerSetTimerCallbacks(uint32_t rateMilliHz, int displaySync, TimerCallback preRetrace,
                            TimerCallback immediateRetrace, TimerCallback inRetrace);
// Starts playback at order position 0; with loopSong 1 it wraps to the
// module's restart position instead of stopping. 0 on failure.
uint32_t playerPlayModule(MusicModule module, int loopSong);
// Installs (or, with null, removes) the callback for the sync command W.
int playerSetSyncCallback(uint32_t playHandle, SyncCallback callback);
int playerGetPlayStatus(uint32_t playHandle, PlayStatus* status);
int playerStopModule(uint32_t playHandle);
int playerFreeModule(MusicModule module);
int playerRemoveTimerCallbacks();
// Releases sound output and timer; may be called in any state.
int playerClose();
// Code of the last failed operation, 0 for none.
int playerLastError();
// Message text for an error code; never null.
const char* playerErrorMessage(int errorCode);
