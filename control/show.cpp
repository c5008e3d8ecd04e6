#include "control/show.h"

#include "control/frame_clock.h"
#include "control/music_session.h"
#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/partone/part_one.h"
#include "effects/parttwo/part_two.h"
#include "platform/console.h"
#include "platform/show_progress.h"

namespace {

// The keyboard's typematic delay: a key held this long starts to repeat, so
// it is held on purpose rather than pressed.
constexpr uint32_t typematicDelayMs = 500;
constexpr uint32_t releasePollMs = 10;

// Part one ends at the top of a frame where Esc is held, and part two sets
// up in a few milliseconds: an ordinary press would still be down at part
// two's first test and end the show after one frame. So when Esc is held
// as part one ends, part two waits for its release, at most the typematic
// delay by the frame clock; the last picture stays and the music goes on.
// A key still held after that is a deliberate hold, and part two ends after
// its first frame as before.
void awaitEscapeRelease() {
    const uint64_t limitFrames = uint64_t{typematicDelayMs} * frameRate / 1000000;
    const uint32_t start = frameCount.load(std::memory_order_relaxed);
    while (escapeHeld() && frameCount.load(std::memory_order_relaxed) - start < limitFrames) {
        delayMs(releasePollMs);
    }
}

}  // namespace

void prepareShow() {
    buildSineTable();
    buildRealSineTable();
}

// Part two always follows part one, also when Esc ended part one.
void runShow() {
    showPartStarted(ShowPart::partOne);
    runPartOne(showSpriteFileName);
    awaitEscapeRelease();
    showPartStarted(ShowPart::partTwo);
    runPartTwo();
}
