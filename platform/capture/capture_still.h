// Single frames of either part, drawn from the pictures in the current
// folder, as 8-bit indexed PNG files with the part's palette.
#pragma once

#include <cstdint>
#include <string>

// The frame part one draws for frameCount t when it began at startFrame.
// A message on failure, else empty.
std::string writePartOneStill(uint32_t frameCount, uint32_t startFrame, const std::string& pngPath);
// The frame part two draws for frameCount t.
std::string writePartTwoStill(uint32_t frameCount, const std::string& pngPath);
