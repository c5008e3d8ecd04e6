#include "control/show.h"

#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "effects/parttwo/part_two.h"
#include "platform/show_progress.h"

void prepareShow() {
    buildSineTable();
    buildRealSineTable();
}

// Part two always follows part one, also when Esc ended part one.
void runShow() {
    showPartStarted(ShowPart::partOne);
    runPartOne(showSpriteFileName);
    showPartStarted(ShowPart::partTwo);
    runPartTwo();
}
