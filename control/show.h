// The show between start-up and teardown.
#pragma once

// Which visual part runs; read by platforms that label what they record.
enum class ShowPart { none, partOne, partTwo };
extern ShowPart showPart;

// Once, while the music has just begun and the display is still in text mode.
void prepareShow();
// Once, after the disclaimer has stood for two seconds.
void runShow();
