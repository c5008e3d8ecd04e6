/*
 * Counts display frames and runs the border flash. When the music's sync command carries
 * borderSyncValue, musicSync sets borderFlash to 15. Each later frameTick writes the low byte of
 * borderFlash as the border colour, then lowers it by 15. So the ticks write 15, then 0, and stop
 * once borderFlash is -15.
 */
#include "control/frame_clock.h"

#include "control/music_session.h"
#include "display/screen.h"

std::atomic<uint32_t> frameCount{0};
std::atomic<int32_t> borderFlash{0};
PlayStatus playStatus{};

void frameTick() {
    frameCount.fetch_add(1, std::memory_order_relaxed);
    const int32_t flash = borderFlash.load(std::memory_order_relaxed);
    if (flash < 0) {
        return;
    }
    setBorderColour(static_cast<uint8_t>(flash & 0xFF));
    borderFlash.store(flash - 15, std::memory_order_relaxed);
}

void musicSync(uint32_t syncValue, uint32_t /*position*/, uint32_t /*row*/) {
    if (syncValue == borderSyncValue) {
        borderFlash.store(15, std::memory_order_relaxed);
    }
}

void pollPlayStatus() {
    // Static, so the query buffer outlives each call; only four of its fields are copied out.
    static PlayStatus queried;
    if (playerGetPlayStatus(playHandle, &queried) == 0) {
        fatalMusicError();
    }
    playStatus.position = queried.position;
    playStatus.pattern = queried.pattern;
    playStatus.row = queried.row;
    playStatus.syncInfo = queried.syncInfo;
}
