// Makes the demo's music, intern2.xm, from the score and the synthesised
// instruments (tools/intern2_score.cpp, tools/intern2_instruments.cpp). The
// same bytes on every run.
//
//     make_intern2 OUTPUT.xm
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/intern2.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: make_intern2 OUTPUT.xm\n");
        return 2;
    }
    std::string error;
    try {
        error = writeXmFile(argv[1], intern2Module());
    } catch (const std::invalid_argument& fault) {
        error = std::string("the score: ") + fault.what();
    }
    if (!error.empty()) {
        (void)std::fprintf(stderr, "make_intern2: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
