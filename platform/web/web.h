// The web platform: the program as WebAssembly in a page, on one thread.
// The page's side (web_library.js) gives the clocks, Web Audio, the canvas
// and the key events; the page script (site/page.js) starts the run on a
// person's gesture and calls webService at every animation frame and from a
// timer while the program waits. The program's blocking waits (a presented
// frame, a delay, a key, the sound's start) yield to the browser.
#pragma once

#include <cstdint>

// The page's side, implemented in web_library.js.
extern "C" {
// The performance clock of the page, in milliseconds.
double webPageClockMs();
// Waits until the page's sound has started (a running AudioContext) or it
// is clear that it will not; 1 when it runs. Yields.
int webWaitForSound();
// The mixing rate of the page's sound, or 0 without sound.
int webSoundRate();
// The audio clock in milliseconds (the AudioContext's time).
double webAudioClockMs();
// Starts the output for a new playback: from now on webAudioPlay appends.
void webAudioOpen(int rate);
// Appends interleaved 16-bit stereo to what is scheduled to play.
void webAudioPlay(const int16_t* samples, int frames);
// Sample frames of the current playback heard so far.
double webAudioHeardFrames();
// Sample frames handed over and not yet taken by the audio output.
double webAudioQueuedFrames();
// Fades what is playing out and stops the output.
void webAudioClose();
// Yields until the next animation frame of the page.
void webWaitFrame();
// Yields for the given time.
void webDelay(uint32_t milliseconds);
// Yields until a key is in the type-ahead buffer.
void webWaitKey();
// The type-ahead buffer: 1 when a code waits; the next code (an extended
// key gives 0 and then its scan code), -1 when none.
int webKeyWaiting();
int webTakeKey();
// Console text, UTF-8, to the page's console element and the browser's
// console.
void webConsoleWrite(const char* utf8, int length);
// A native frame as RGBA bytes (width x height) for the canvas; graphics
// is 1 when the emulated display is in mode 13h.
void webShowFrame(const uint8_t* rgba, int width, int height, int graphics);
// The program ends with the exit code.
void webProgramEnded(int exitCode);
}

// Between the platform's files.

// The player's service: every frame tick and music routine due by the
// show's clock.
void webServiceTimer();
// Stops the sound without a click; safe any number of times.
void webSoundShutdown();
// Shows the emulated screen on the canvas if anything changed since the
// last presentation; a border flash written since then is shown once.
void webPresent();
