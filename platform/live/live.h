// What the two halves of the live platform ask of each other.
#pragma once

#include "platform/text_screen.h"

// Sound side: stops the timer thread and the sound output without a click.
// Safe to call more than once and when nothing runs.
void liveSoundShutdown();

// Video side: 80x25 text screens in the window, for the sound setup screens
// when there is no terminal. Available when a window can show them.
bool liveTextScreensAvailable();
// Shows the screen in the window (opening it when needed) instead of the
// emulated VGA's picture, until liveTextScreenEnd.
void liveTextScreenShow(const TextScreen& screen);
void liveTextScreenEnd();
// The next key typed into the window, as the console key read gives it.
int liveTextScreenReadKey();
