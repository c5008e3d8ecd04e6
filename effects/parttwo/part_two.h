// Part two of the show: the environment-mapped star turning and swaying in
// front of a fixed backdrop until the music wraps to its first order
// position or Esc is held.
#pragma once

// Called once, after part one, with the display in the 320x200 mode, the
// music playing and the frame clock counting. Returns when the part ends; a
// picture that cannot be had ends the program (exit code 1) with the start-up
// video mode restored and the sound stopped.
void runPartTwo();
