#include "control/show.h"

#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "effects/parttwo/part_two.h"

ShowPart showPart = ShowPart::none;

void prepareShow() {
    buildSineTable();
    buildRealSineTable();
}

// Part two always follows part one, also when Esc ended part one.
void runShow() {
    showPart = ShowPart::partOne;
    runPartOne(showSpriteFileName);
    showPart = ShowPart::partTwo;
    runPartTwo();
}
