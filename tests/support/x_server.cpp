/*
 * Starts a private Xvfb for window tests and stops it again. startXServer forks Xvfb with
 * -displayfd, reads the display number it writes to a pipe, and connects through xConnect.
 * stopXServer disconnects before terminating the server and reaping it.
 */
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "tests/support/x_window.h"

XServer xServer;

// Splits PATH at each colon; start <= size also tries the last entry. With "/a:/b" it tries
// "/a/name" and then "/b/name", and stops when start reaches 6.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

void startXServer(XServer& server, const char* screen) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty() || findProgram("xdotool").empty()) {
        server.skipReason = "Xvfb or xdotool is not installed (Debian packages xvfb, xdotool); ./run-tests installs them";
        return;
    }
    int ready[2];
    // The pipe carries the display number from Xvfb to the parent.
    if (pipe(ready) != 0) {
        server.skipReason = "no pipe for Xvfb";
        return;
    }
    server.pid = fork();
    if (server.pid == 0) {
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        // Xvfb's standard streams go to /dev/null so its messages do not mix into the test output.
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        // Reached only when execl fails.
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes its display number when it accepts connections.
    std::string number;
    char digit = 0;
    pollfd readable{ready[0], POLLIN, 0};
    // Reads one digit at a time until newline, EOF or 10 seconds without data; a failed Xvfb gives
    // an empty number and no connection.
    while (poll(&readable, 1, 10000) > 0 && read(ready[0], &digit, 1) == 1 && digit != '\n') {
        number += digit;
    }
    close(ready[0]);
    server.name = ":" + number;
    server.connected = !number.empty() && xConnect(server.name);
    if (!server.connected) {
        server.skipReason = "Xvfb did not start";  // not a missing tool: the test fails
    }
}

void stopXServer(XServer& server) {
    xDisconnect();
    server.connected = false;
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        // Waits so that the next suite's server does not start while this one is still running.
        waitpid(server.pid, nullptr, 0);
        server.pid = -1;
    }
}
