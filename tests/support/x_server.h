// The test's own X server (Xvfb with one screen), started once per test
// program, so that a window test needs no display of the machine's.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

struct XServer {
    pid_t pid = -1;
    std::string name;  // ":n"
    bool connected = false;
    std::string skipReason;  // why not connected; "not installed" when a tool is missing
};

// The program's path on PATH; empty when there is none.
std::string findProgram(const std::string& name);

// Starts Xvfb with a screen of that geometry ("1024x768x24"), waits until it
// accepts connections and connects to it. Without Xvfb or xdotool the test
// skips (skipReason says "not installed"); any other failure fails it.
void startXServer(XServer& server, const char* screen);
void stopXServer(XServer& server);

// The test program's X server.
extern XServer xServer;

// A test suite on the test program's X server, started with the suite with a
// screen of that geometry: its tests skip where the tools are missing and
// fail where the server did not start.
template <const char* screen>
class XServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startXServer(xServer, screen); }
    static void TearDownTestSuite() { stopXServer(xServer); }
    void SetUp() override {
        if (!xServer.connected && xServer.skipReason.find("not installed") != std::string::npos) {
            GTEST_SKIP() << xServer.skipReason;
        }
        ASSERT_TRUE(xServer.connected) << xServer.skipReason;
    }
};
