// Pictures for failing tests: a frame that is not what it should be is
// written as an 8-bit indexed PNG, so that the fault can be seen.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// 256 colours, 8-bit red, green, blue each.
using PictureColours = std::span<const uint8_t, 768>;

// The folder such pictures go to: $DEMO_TEST_OUTPUT when set, otherwise
// "test-output" in the working folder (ctest runs a test in its build
// folder). Made when missing.
std::string testOutputFolder();

// Writes width x height palette indices, row after row, with the colours as
// name in the output folder. Returns the file's path, or a text that says why
// it could not be written.
std::string writeTestPicture(const std::string& name, int width, int height, std::span<const uint8_t> pixels,
                             PictureColours colours);
