// What each platform (live, capture, test, web) supplies to the shared half
// of platform/, chosen at link time. The shared half prints the program's
// console text, sets the emulated VGA's video modes and ends the program in
// the same way everywhere; these hooks are where the platforms differ.
#pragma once

#include <string_view>

// How the program printed: a formatted print, or a line print (the text and
// then one newline).
enum class ConsoleCall { print, line };
// Which call set the video mode: the graphics library's (19, -1) or the
// BIOS video interrupt's (0x13, 0x03).
enum class VideoCall { library, bios };

// Console text as the program printed it: code page 437 bytes, always the
// whole text; for a line print without its newline. The platform sends it
// where its person reads it (printToStandardOutput for a terminal). In mode
// 13h the shared half has already drawn it on the screen.
void platformConsoleText(ConsoleCall call, std::string_view text);

// A set-video-mode call has just been applied to the emulated VGA
// (hardwareMode() gives the mode now): the platform shows its display in
// mode 13h and hides it in the others.
void platformVideoModeSet(VideoCall call, int mode);

// The display memory was written outside a frame copy (console text drawn).
void platformScreenChanged();

// The last step of every way out, after the exit list has run: ends the
// process with the exit code.
[[noreturn]] void platformExit(int exitCode);

// Console text on standard output, converted from code page 437 to UTF-8
// (a line print with its newline): what a platform with a terminal does.
void printToStandardOutput(ConsoleCall call, std::string_view text);
