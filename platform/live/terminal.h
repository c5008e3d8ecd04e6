// The text terminal on standard input, used for keys while no window exists
// (the sound setup screens, the refresh-rate warning): key reads without echo
// in raw mode, and the terminal's own settings brought back on every exit
// path, signals included.
#pragma once

// Standard input and standard output are both terminals.
bool terminalInteractive();

// Raw input: no echo, no line editing, no flow control; Ctrl+C, Ctrl+\ and
// Ctrl+Z still send their signals. The settings in force before the first
// call are saved and come back with terminalRestore, which also runs at exit.
// False when standard input is not a terminal.
bool terminalEnterRaw();
// Back to the saved settings; does nothing when raw mode is not on. Safe in a
// signal handler and safe to call any number of times.
void terminalRestore();

// Key codes as the console key read gives them (terminal_keys.h decodes
// them): a code page 437 byte (27 for Esc, 13 for Enter, 8 for Backspace), or
// for an extended key 0 and then its PC scan code on the next read.
inline constexpr int terminalTimedOut = -1;
inline constexpr int terminalInputClosed = -2;  // end of input: no key will ever come

// Nonzero when a whole key is ready to read. Enters raw mode.
bool terminalKeyWaiting();
// The next key; waits at most timeoutMs (for ever when negative). Enters raw
// mode. Gives terminalTimedOut or terminalInputClosed when no key came.
int terminalReadKey(int timeoutMs);

// Signals. Ctrl+C and the other terminating signals (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) restore the terminal at once and are then acted on by the main
// thread at its next terminalCheckSignals: endOnSignal tidies up and ends the
// program. A second such signal ends the program at once. Ctrl+Z restores
// the terminal while the program is stopped. Crashes restore it too.
void terminalWatchSignals(void (*endOnSignal)(int signal));
// The terminating signal that has arrived, 0 for none.
int terminalCaughtSignal();
// Hands a caught terminating signal to endOnSignal (which does not return).
void terminalCheckSignals();
// Ends the process as the signal's default action does, so that the parent
// sees how it ended.
[[noreturn]] void terminalDieOfSignal(int signal);
