// Runs the program (or any piece of it) on the scripted test platform in a
// child process, and brings back what it did: the exit code, the recorded
// events and the state it left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hardware.h"
#include "platform/music_player.h"
#include "platform/test/test_platform.h"

struct FinalState {
    TestPlayerState player;
    DisplayMode displayMode = DisplayMode::startup;
    uint8_t overscan = 0;
    uint32_t frameCount = 0;
    int32_t borderFlash = 0;
    PlayStatus playStatus;
    uint32_t frameRate = 0;
};

struct ProgramRun {
    bool exited = false;  // false: the child died of a signal
    int exitCode = -1;
    int signal = 0;
    std::vector<TestEvent> events;
    FinalState final;

    // Everything printed, as the bytes that reached standard output.
    std::string printed() const;
    // The player operations, each as the platform names it.
    std::vector<std::string> playerCalls() const;
    std::vector<TestEvent> ofKind(EventKind kind) const;
    // (port, value) pairs of every port write, in order.
    std::vector<std::pair<int, int>> portWrites() const;
};

// Runs body in a child with the script in force; its result is the exit
// code when it returns.
ProgramRun runInChild(const TestScript& script, const std::function<int()>& body);

// Runs the whole program with these arguments after the program name.
ProgramRun runProgram(const TestScript& script, const std::vector<std::string>& arguments = {});
