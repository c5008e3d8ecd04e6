// demo: the run sequence and the show on the live platform.
#include "control/run_sequence.h"
#include "platform/console.h"
#include "platform/program.h"

int main(int argc, char** argv) {
    platformStart();
    endProgram(demoMain(argc, argv));
}
