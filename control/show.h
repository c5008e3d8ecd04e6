// The show between start-up and teardown.
#pragma once

// Once, while the music has just begun and the display is still in text mode.
void prepareShow();
// Once, after the disclaimer has stood for two seconds.
void runShow();
