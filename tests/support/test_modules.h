// Small XM modules for the player's tests, made with the XM writer.
#pragma once

#include <cstdint>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/xm_writer.h"

// One instrument: a looping square wave, loud enough to hear every change.
inline XmInstrument squareInstrument() {
    XmSample sample;
    sample.name = "square";
    sample.sixteenBit = true;
    for (int i = 0; i < 64; ++i) {
        sample.data.push_back(static_cast<int16_t>(i < 32 ? 12000 : -12000));
    }
    sample.loop = XmLoop::forward;
    sample.loopStart = 0;
    sample.loopLength = 64;
    XmInstrument instrument;
    instrument.name = "square";
    instrument.samples.push_back(sample);
    return instrument;
}

// A module with the given order list and patternCount empty patterns of
// `rows` rows; speed ticks per row at 125 BPM, with the square instrument.
inline XmModule testModule(int channels, std::vector<uint8_t> orders, int patternCount, int rows, int speed = 2) {
    XmModule module;
    module.name = "test";
    module.channels = channels;
    module.speed = speed;
    module.bpm = 125;
    module.orders = std::move(orders);
    for (int i = 0; i < patternCount; ++i) {
        module.patterns.push_back(makeXmPattern(rows, channels));
    }
    module.instruments.push_back(squareInstrument());
    return module;
}

inline XmCell syncCell(uint8_t value) {
    XmCell cell;
    cell.effect = xmEffectSync;
    cell.parameter = value;
    return cell;
}

inline XmCell effectCell(uint8_t effect, uint8_t parameter) {
    XmCell cell;
    cell.effect = effect;
    cell.parameter = parameter;
    return cell;
}

// The module's bytes; a description the writer rejects fails the test.
inline std::vector<uint8_t> moduleBytes(const XmModule& module) {
    std::vector<uint8_t> bytes;
    const std::string error = buildXm(module, bytes);
    EXPECT_EQ(error, "");
    return bytes;
}

// A fresh, empty folder for one test's files.
inline std::filesystem::path makeTestFolder(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("demo-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
