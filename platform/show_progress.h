// What the show is doing, told to the platform: a platform that labels what
// it records (the capture's log) keeps it; the others let it pass.
#pragma once

enum class ShowPart { none, partOne, partTwo };

// The show calls this as each visual part starts.
void showPartStarted(ShowPart part);
