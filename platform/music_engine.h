// The music engine over libxmp, shared by the live, capture and web
// platforms: module loading with the W scan, playback one tick at a time,
// the play status and the sync calls timed to what is heard, the error
// codes and their messages.
//
// The engine has no threads and no locks. The live platform drives it from
// its timer thread under its own lock; the capture platform drives it on
// virtual time with engineAdvanceFrame.
//
// Time base: the audio is counted in sample frames (one left and one right
// 16-bit sample) from the start of playback. A tick's status and sync calls
// are delivered once the caller reports, with engineHear, that the tick's
// first sample frame has been heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/music_player.h"

// The player's error codes (playerLastError) and their messages.
enum PlayerErrorCode : int {
    playerErrorNone = 0,
    playerErrorNotInitialised,
    playerErrorOutOfMemory,
    playerErrorNoSuchFile,
    playerErrorReadFailed,
    playerErrorNotAFile,
    playerErrorFileTooLarge,
    playerErrorEmptyModule,
    playerErrorNotXm,
    playerErrorXmVersion,
    playerErrorCorruptModule,
    playerErrorTruncatedModule,
    playerErrorTooManyModules,
    playerErrorInvalidModule,
    playerErrorInvalidHandle,
    playerErrorAlreadyPlaying,
    playerErrorMixingRate,
    playerErrorTimerRate,
    playerErrorNoSoundDevice,
    playerErrorSoundOutput,
    playerErrorTimer,
    playerErrorNoTerminal,
    playerErrorTerminal,
    playerErrorCount
};

// Largest module file read (bytes).
inline constexpr size_t engineMaxModuleBytes = 64u << 20;
// Mixing rates libxmp accepts.
inline constexpr int engineMinMixingRate = 8000;
inline constexpr int engineMaxMixingRate = 48000;
// The slowest timer rate (milli-Hz) engineAdvanceFrame can serve.
inline constexpr uint32_t engineMinTimerRate = 1000;

// Records a failure: its code and its message (printf format).
void engineFail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Sets the last error code to 0 (a cancelled setup reports no error).
void engineClearError();
int engineLastError();
// The message of the last failure when code is its code, else the general
// text for code. Never null.
const char* engineErrorMessage(int code);

// Prepares mixing at the given rate (Hz): allocates what playback needs.
// Fails with playerErrorMixingRate or playerErrorOutOfMemory.
int engineInit(int mixingRate);
int engineMixingRate();
// Stops playback, frees every module and every buffer; the callbacks are
// removed. The engine is as at program start, apart from the last error.
void engineClose();

// Reads the whole XM file, takes its W commands and loads the module into
// libxmp from a copy with every W command zeroed. Null on failure.
MusicModule engineLoadModule(const char* fileName);
// The same for a module file held in memory (bytes are copied); name stands
// for the file in messages.
MusicModule engineLoadModuleFromMemory(const char* name, std::span<const uint8_t> bytes);
// Frees a module; a playing module is stopped first.
int engineFreeModule(MusicModule module);

// Starts the module from order position 0; with loopSong 1 it wraps to the
// restart position at its end, with 0 it stops there. The play handle, 0 on
// failure. One module plays at a time.
uint32_t enginePlay(MusicModule module, int loopSong);
int engineStop(uint32_t playHandle);
// How long the playing module lasts from order position 0 to its end, as
// libxmp works it out (0 when nothing plays).
uint32_t engineSongMilliseconds();
// True while a module is started (also after a module without loop ended).
bool enginePlaying();
// The module being played, or null.
MusicModule enginePlayingModule();
int engineSetSyncCallback(uint32_t playHandle, SyncCallback callback);
int engineGetStatus(uint32_t playHandle, PlayStatus* status);

// The timer callback and its rate (milli-Hz), or null to remove it.
int engineSetTimer(uint32_t rateMilliHz, TimerCallback callback);
uint32_t engineTimerRate();
// Calls the timer callback, if one is installed.
void engineTimerTick();

// Renders the next tick into audio (interleaved stereo, valid until the next
// call). False when no module plays or the module has ended.
bool engineRenderTick(std::span<const int16_t>& audio);
// Sample frames rendered since playback started.
uint64_t engineRenderedFrames();
// Everything before sample frame heardEnd has been heard: the status and
// the sync calls of the ticks that start before it are delivered, in order.
void engineHear(uint64_t heardEnd);

// Virtual time: one display frame at the timer rate. Calls the timer
// callback, then renders exactly one frame period of audio into out
// (fractional sample frames carried over from frame to frame, silence when
// no module plays) and delivers what starts in it. out must hold
// engineFrameSamplesMax() samples; the result is the sample frames written.
size_t engineAdvanceFrame(std::span<int16_t> out);
// Samples (not frames) one display frame can take at the current rates.
size_t engineFrameSamplesMax();

// Fades interleaved stereo audio linearly to silence over its length, so
// that sound can stop without a click.
void engineFadeOut(std::span<int16_t> audio);
