// The terminal before the window exists: raw mode, keys read as the console
// gives them, and the terminal's settings restored on every way out.
// The live cases run the code in a child on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/terminal.h"

namespace {

// A child process on a new pseudo-terminal, which is its controlling
// terminal, standard input and standard output.
struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;  // kept open by the parent to read the settings
    termios before{};

    ~PtyChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
        close(slave);
    }

    int status() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }

    termios settings() const {
        termios now{};
        tcgetattr(slave, &now);
        return now;
    }

    void type(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits until the child has read everything typed so far (or a deadline
    // far beyond what a loaded machine needs).
    bool waitUntilRead() const {
        for (int i = 0; i < 2000; ++i) {
            int pending = 0;
            if (ioctl(slave, FIONREAD, &pending) == 0 && pending == 0) {
                return true;
            }
            usleep(5000);
        }
        return false;
    }

    // Reads what the child writes until text has come (or the deadline).
    bool waitForOutput(const std::string& text) const {
        std::string seen;
        char buffer[256];
        for (int i = 0; i < 100 && seen.find(text) == std::string::npos; ++i) {
            pollfd readable{master, POLLIN, 0};
            if (poll(&readable, 1, 100) > 0) {
                const ssize_t got = read(master, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                seen.append(buffer, static_cast<size_t>(got));
            }
        }
        return seen.find(text) != std::string::npos;
    }

    // Everything the child wrote up to now (or until it ended).
    std::string output() const {
        std::string text;
        char buffer[256];
        for (;;) {
            pollfd readable{master, POLLIN, 0};
            if (poll(&readable, 1, 200) <= 0) {
                break;
            }
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
        return text;
    }
};

void startInPty(PtyChild& child, const std::function<int()>& body) {
    ASSERT_EQ(openpty(&child.master, &child.slave, nullptr, nullptr, nullptr), 0);
    tcgetattr(child.slave, &child.before);
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        setsid();
        ioctl(child.slave, TIOCSCTTY, 0);
        dup2(child.slave, STDIN_FILENO);
        dup2(child.slave, STDOUT_FILENO);
        close(child.master);
        _exit(body());
    }
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Waits until the child's terminal is in raw mode (or a second passes).
bool waitForRaw(const PtyChild& child) {
    for (int i = 0; i < 200; ++i) {
        if ((child.settings().c_lflag & ECHO) == 0) {
            return true;
        }
        usleep(5000);
    }
    return false;
}

TEST(TerminalRawMode, TurnsOffEchoAndLineEditingButKeepsSignals) {
    PtyChild child;
    startInPty(child, [] {
        if (!terminalInteractive() || !terminalEnterRaw()) {
            return 10;
        }
        termios raw{};
        tcgetattr(STDIN_FILENO, &raw);
        if ((raw.c_lflag & (ECHO | ICANON)) != 0 || (raw.c_lflag & ISIG) == 0 || (raw.c_iflag & ICRNL) != 0) {
            return 11;
        }
        terminalRestore();
        terminalRestore();  // twice is harmless
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        return (after.c_lflag & ECHO) != 0 ? 0 : 12;
    });
    const int status = child.status();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameSettings(child.settings(), child.before));
}

TEST(TerminalRawMode, NoTerminalMeansNoRawModeAndNoKeys) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[1]);
        const bool ok = !terminalInteractive() && !terminalEnterRaw() && !terminalKeyWaiting() &&
                        terminalReadKey(-1) == terminalInputClosed;
        _exit(ok ? 0 : 1);
    }
    close(input[0]);
    close(input[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalRawMode, ExitRestoresTheTerminal) {
    PtyChild child;
    startInPty(child, []() -> int {
        terminalEnterRaw();
        std::exit(3);  // no explicit restore
    });
    const int status = child.status();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(sameSettings(child.settings(), child.before));
}

// A signal arrives while the child waits for a key in raw mode: the child
// ends as the signal says and the terminal is as it was.
TEST(TerminalSignals, EverySignalThatEndsTheProgramRestoresTheTerminal) {
    const struct {
        const char* name;
        int signal;
        const char* typed;  // sent through the terminal instead of kill()
    } cases[] = {
        {"Ctrl+C", SIGINT, "\x03"}, {"Ctrl+\\", SIGQUIT, "\x1c"}, {"SIGTERM", SIGTERM, nullptr},
        {"SIGHUP", SIGHUP, nullptr}, {"SIGSEGV sent", SIGSEGV, nullptr}, {"SIGABRT sent", SIGABRT, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyChild child;
        startInPty(child, []() -> int {
            // Core dumps would only slow the test down.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            terminalWatchSignals(nullptr);
            terminalEnterRaw();
            for (;;) {
                (void)terminalReadKey(-1);
            }
        });
        ASSERT_TRUE(waitForRaw(child));
        if (c.typed != nullptr) {
            child.type(c.typed);
        } else {
            kill(child.pid, c.signal);
        }
        const int status = child.status();
        if (c.signal == SIGSEGV && WIFEXITED(status)) {
            EXPECT_NE(WEXITSTATUS(status), 0);  // a sanitizer's handler took it over
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
        EXPECT_TRUE(sameSettings(child.settings(), child.before));
    }
}

TEST(TerminalSignals, TheEnderTidiesUpBeforeTheProgramEnds) {
    PtyChild child;
    startInPty(child, []() -> int {
        terminalWatchSignals([](int signal) {
            const char said[] = "tidied up\n";
            (void)write(STDOUT_FILENO, said, sizeof said - 1);
            terminalDieOfSignal(signal);
        });
        terminalEnterRaw();
        for (;;) {
            (void)terminalReadKey(-1);
        }
    });
    ASSERT_TRUE(waitForRaw(child));
    child.type("\x03");
    const int status = child.status();
    EXPECT_NE(child.output().find("tidied up"), std::string::npos);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// Stopping needs a process group with a parent in the session (a shell);
// the child plays that shell for the program, which runs in a grandchild.
TEST(TerminalSignals, CtrlZGivesTheTerminalBackWhileStopped) {
    PtyChild child;
    startInPty(child, [] {
        termios before{};
        tcgetattr(STDIN_FILENO, &before);
        (void)signal(SIGTTOU, SIG_IGN);
        const pid_t program = fork();
        if (program == 0) {
            setpgid(0, 0);
            terminalWatchSignals(nullptr);
            terminalEnterRaw();
            std::exit(terminalReadKey(-1) == 'q' ? 0 : 1);  // restores at exit
        }
        setpgid(program, program);
        tcsetpgrp(STDIN_FILENO, program);
        int status = 0;
        waitpid(program, &status, WUNTRACED);
        if (!WIFSTOPPED(status)) {
            return 30;
        }
        termios stopped{};
        tcgetattr(STDIN_FILENO, &stopped);
        if (!sameSettings(stopped, before)) {
            return 31;
        }
        tcsetpgrp(STDIN_FILENO, program);
        kill(program, SIGCONT);
        const char continued[] = "continued\n";
        (void)!write(STDOUT_FILENO, continued, sizeof continued - 1);
        waitpid(program, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 32;
    });
    ASSERT_TRUE(waitForRaw(child));
    child.type("\x1a");
    // Cooked while stopped (the shell checks that), raw again once continued.
    ASSERT_TRUE(child.waitForOutput("continued"));
    EXPECT_TRUE(waitForRaw(child));
    child.type("q");
    const int status = child.status();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameSettings(child.settings(), child.before));
}

TEST(TerminalKeysLive, ReadsKeysAsTheConsoleGivesThem) {
    PtyChild child;
    startInPty(child, [] {
        // The waiting test sees nothing before anything is typed.
        if (terminalKeyWaiting()) {
            return 20;
        }
        std::string got;
        for (int i = 0; i < 8; ++i) {
            if (i == 2 && !terminalKeyWaiting()) {  // the second half of an extended key
                return 21;
            }
            got += std::to_string(terminalReadKey(5000)) + " ";
        }
        got += std::to_string(terminalReadKey(50));  // nothing more: times out
        got += "\n";
        (void)write(STDOUT_FILENO, got.data(), got.size());
        return 0;
    });
    ASSERT_TRUE(waitForRaw(child));
    child.type("a\x1b[Ax");  // a, Up, x
    ASSERT_TRUE(child.waitUntilRead());
    child.type("\x1b");      // a lone Esc: known by the pause after it
    ASSERT_TRUE(child.waitUntilRead());
    // The pause: five times the 40 ms in which the reader waits for the
    // rest of an escape sequence.
    usleep(200000);
    child.type("\xc3\xa4\r\x7f");
    const int status = child.status();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(child.output().find("97 0 72 120 27 132 13 8 -1"), std::string::npos);
}

}  // namespace
