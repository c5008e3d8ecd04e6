// The program's start and end, the same on every platform. Each program's
// main calls platformStart, then ends with endProgram(demoMain(...)).
//
// Each clean-up goes on the exit list when the thing it undoes is set up.
// Every way out (endProgram from anywhere, a return from demoMain through
// endProgram, a signal on the live platform) runs the list newest first and
// each step once, then the platform's own exit.
#pragma once

// The platform's start, in the order it needs (defined by each platform
// that makes a program).
void platformStart();

// A clean-up; false when it failed (the program then does not end with 0).
using ExitStep = bool (*)();
void atProgramEnd(ExitStep step);

// Runs the exit list newest first and empties it. The exit code to end with:
// exitCode, or 1 instead of 0 when a step failed.
int runProgramEndSteps(int exitCode);
