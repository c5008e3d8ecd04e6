// Makes part two's pictures: make_part_two_pictures DIRECTORY writes
// DIRECTORY/plo1.gif and DIRECTORY/plobak.gif.
#include <cstdio>

#include "tools/part_two_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fputs("usage: make_part_two_pictures DIRECTORY\n", stderr);
        return 2;
    }
    const std::string failure = writePartTwoPictures(argv[1]);
    if (!failure.empty()) {
        (void)std::fprintf(stderr, "make_part_two_pictures: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
