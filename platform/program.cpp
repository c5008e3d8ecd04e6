#include "platform/program.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/platform_hooks.h"

namespace {

constexpr int maxExitSteps = 16;
std::array<ExitStep, maxExitSteps> exitSteps{};
int exitStepCount = 0;

}  // namespace

void atProgramEnd(ExitStep step) {
    if (exitStepCount == maxExitSteps) {
        (void)std::fputs("program: the exit list is full\n", stderr);
        std::abort();
    }
    exitSteps[exitStepCount++] = step;
}

int runProgramEndSteps(int exitCode) {
    // A step is taken off the list before it runs, so that a step which ends
    // the program itself does not run again.
    while (exitStepCount > 0) {
        const ExitStep step = exitSteps[--exitStepCount];
        if (!step() && exitCode == 0) {
            exitCode = 1;
        }
    }
    return exitCode;
}

void endProgram(int exitCode) {
    platformExit(runProgramEndSteps(exitCode));
}
