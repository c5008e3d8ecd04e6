// Console, keyboard and timing services of the run-time library.
// Strings are code page 437 bytes; the platform shows them as it can.
#pragma once

#include <cstdint>

// Standard output gets no buffer: every print reaches the console at once.
void consoleUnbuffered();
// Formatted print to standard output.
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text and then one newline, to standard output.
void consoleLine(const char* text);
// Nonzero when a key is waiting in the type-ahead buffer.
int consoleKeyWaiting();
// Waits for a key and returns it without echo: 27 for Esc; an extended key
// gives 0 first and its scan code on the next read.
int consoleReadKey();
void delayMs(uint32_t milliseconds);
// Ends the program with the exit code: the exit list runs, newest first,
// then the platform's own exit (platform/program.h).
[[noreturn]] void endProgram(int exitCode);
