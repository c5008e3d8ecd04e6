// The live platform's window: the emulated VGA's picture shown on the host,
// and the key events that reach the program while it is open. Used by the
// live console and video services; everything here runs on the main thread.
#pragma once

#include <cstdint>

// SDL's video, at program start: ends the program with a message naming the
// problem when there is no display.
void windowStartVideo();
// The window opens at the switch to mode 13h and closes when the program
// leaves it (start-up or text mode) and at the end.
void windowOpen();
void windowClose();
bool windowIsOpen();
// Closes the window and SDL's video; safe any number of times.
void windowShutdown();

// displayMemory was written outside a frame copy (console text, mode set).
void windowScreenChanged();
// A whole frame was copied to displayMemory: shows it now, then waits until
// the host's next frame is due, so that no frame is drawn that nobody sees.
void windowFrameCopied();
// Handles the window's events and shows what changed when a host frame is due.
void windowService();
// Waits the given time while the window stays responsive.
void windowWait(uint32_t milliseconds);

// The window's type-ahead buffer, read as the console key read reads it.
bool windowKeyWaiting();
int windowReadKey();
