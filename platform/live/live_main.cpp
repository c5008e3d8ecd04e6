#include "control/run_sequence.h"

int main(int argc, char** argv) {
    return demoMain(argc, argv);
}
