// Single frames of either part, drawn from the pictures in the current
// folder, as 8-bit indexed PNG files with the colours the part uploads.
// Each part is set up by its own set-up step, with its checks and messages.
#pragma once

#include <cstdint>
#include <string>

// The frame part one draws for frameCount when it began at startFrame.
// Returns the exit code: 0, or 1 after the part's message (on standard
// output, as the show prints it) or a message of its own on standard error.
int writePartOneStill(uint32_t frameCount, uint32_t startFrame, const std::string& pngPath);
// The frame part two draws for frameCount; the same exit codes.
int writePartTwoStill(uint32_t frameCount, const std::string& pngPath);
