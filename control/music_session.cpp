/*
 * Holds the music state that start-up fills in. On failure it switches to text mode so the message
 * can be read, closes the player and exits with 255.
 */
#include "control/music_session.h"

#include "platform/console.h"
#include "platform/video.h"

uint32_t frameRate = 0;
MusicModule musicModule = nullptr;
uint32_t playHandle = 0;

void fatalMusicError() {
    biosSetVideoMode(biosModeText80x25);
    const int errorCode = playerLastError();
    consolePrint("MIDAS error: %s\n", playerErrorMessage(errorCode));
    (void)playerClose();
    endProgram(255);
}
