// What the two halves of the live platform ask of each other.
#pragma once

// Sound side: stops the timer thread and the sound output without a click.
// Safe to call more than once and when nothing runs.
void liveSoundShutdown();
