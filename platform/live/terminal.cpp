#include "platform/live/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_keys.h"

namespace {

// The terminal's settings as they were before raw mode; written once, read
// also by signal handlers.
termios savedSettings{};
volatile std::sig_atomic_t settingsSaved = 0;
volatile std::sig_atomic_t rawOn = 0;
termios rawSettings{};

// Bytes read from the terminal and not yet decoded: room for the longest key.
std::array<uint8_t, terminalKeyMaxBytes> pending{};
size_t pendingCount = 0;
std::chrono::steady_clock::time_point lastByteAt;
int readyCode = -1;        // a key decoded by the waiting test, not yet read
int pendingScanCode = -1;  // the second half of an extended key
bool inputClosed = false;

// A lone Esc is told from the start of a key's escape sequence by the pause
// after it: a terminal sends a sequence's bytes together.
constexpr auto escapePause = std::chrono::milliseconds(40);
// A blocked key read wakes this often to act on signals.
constexpr int signalCheckMs = 100;

std::atomic<int> caughtSignal{0};
void (*signalEnder)(int) = nullptr;

constexpr int terminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crashDefaults[32];

void restoreAtExit() {
    terminalRestore();
}

void applyRaw() {
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings);
    rawOn = 1;
}

void onTerminatingSignal(int signal) {
    terminalRestore();
    if (caughtSignal.load() != 0) {
        // The program did not end after the first one: end it now.
        terminalDieOfSignal(signal);
    }
    caughtSignal.store(signal);
}

// Ctrl+Z: the terminal gets its own settings back while the program is
// stopped, and raw mode returns when it continues.
void onStop(int /*signal*/) {
    const bool wasRaw = rawOn != 0;
    terminalRestore();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    (void)sigaction(SIGTSTP, &stop, nullptr);
    sigset_t stopOnly;
    sigemptyset(&stopOnly);
    sigaddset(&stopOnly, SIGTSTP);
    (void)pthread_kill(pthread_self(), SIGTSTP);
    (void)sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);  // stops here until continued
    (void)sigprocmask(SIG_BLOCK, &stopOnly, nullptr);
    stop.sa_handler = onStop;
    stop.sa_flags = SA_RESTART;
    (void)sigaction(SIGTSTP, &stop, nullptr);
    if (wasRaw && caughtSignal.load() == 0) {
        applyRaw();
    }
}

// A crash: restore the terminal, then let the signal do what it did before
// (a sanitizer's report, or the default core dump).
void onCrash(int signal, siginfo_t* info, void* /*context*/) {
    terminalRestore();
    (void)sigaction(signal, &crashDefaults[signal], nullptr);
    if (info == nullptr || info->si_code <= 0) {
        (void)kill(getpid(), signal);  // sent, not a fault: send it again
    }
    // A fault repeats when the handler returns, now to the earlier handler.
}

void readAvailable(int timeoutMs) {
    if (inputClosed || pendingCount == pending.size()) {
        return;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, timeoutMs) <= 0) {
        return;
    }
    const ssize_t got = read(STDIN_FILENO, pending.data() + pendingCount, pending.size() - pendingCount);
    if (got > 0) {
        pendingCount += static_cast<size_t>(got);
        lastByteAt = std::chrono::steady_clock::now();
    } else if (got == 0 || (input.revents & (POLLHUP | POLLERR)) != 0) {
        inputClosed = true;
    }
}

// The next whole key from the pending bytes, or -1 when there is none yet.
int takeKey() {
    while (pendingCount > 0) {
        const bool complete = inputClosed || std::chrono::steady_clock::now() - lastByteAt >= escapePause;
        const TerminalKey key = decodeTerminalKey({pending.data(), pendingCount}, complete);
        if (key.length == 0) {
            return -1;
        }
        std::memmove(pending.data(), pending.data() + key.length, pendingCount - key.length);
        pendingCount -= static_cast<size_t>(key.length);
        if (key.code == 0) {
            pendingScanCode = key.scanCode;
        }
        if (key.code >= 0) {
            return key.code;
        }
    }
    return -1;
}

}  // namespace

bool terminalInteractive() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool terminalEnterRaw() {
    if (rawOn != 0) {
        return true;
    }
    if (settingsSaved == 0) {
        if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
            return false;
        }
        rawSettings = savedSettings;
        rawSettings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        rawSettings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
        rawSettings.c_cc[VMIN] = 1;
        rawSettings.c_cc[VTIME] = 0;
        settingsSaved = 1;
        (void)std::atexit(restoreAtExit);
    }
    if (caughtSignal.load() != 0) {
        return false;  // the program is ending
    }
    applyRaw();
    return true;
}

void terminalRestore() {
    if (rawOn != 0 && settingsSaved != 0) {
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        rawOn = 0;
    }
}

bool terminalKeyWaiting() {
    if (readyCode >= 0 || pendingScanCode >= 0) {
        return true;
    }
    terminalCheckSignals();
    if (!terminalEnterRaw()) {
        return false;
    }
    readAvailable(0);
    readyCode = takeKey();
    return readyCode >= 0;
}

int terminalReadKey(int timeoutMs) {
    if (readyCode >= 0) {
        const int code = readyCode;
        readyCode = -1;
        return code;
    }
    if (pendingScanCode >= 0) {
        const int scanCode = pendingScanCode;
        pendingScanCode = -1;
        return scanCode;
    }
    terminalCheckSignals();  // a program being ended by a signal reads no more keys
    if (!terminalEnterRaw()) {
        return terminalInputClosed;
    }
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        terminalCheckSignals();
        const int code = takeKey();
        if (code >= 0) {
            return code;
        }
        if (inputClosed) {
            return terminalInputClosed;
        }
        const auto now = steady_clock::now();
        int wait = signalCheckMs;
        if (pendingCount > 0) {
            // The start of a key is here: wait for the rest, deadline or not.
            const auto rest = std::chrono::duration_cast<milliseconds>(lastByteAt + escapePause - now);
            wait = static_cast<int>(std::max<int64_t>(1, rest.count() + 1));
        } else if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
            if (left <= 0) {
                return terminalTimedOut;
            }
            wait = static_cast<int>(std::min<int64_t>(wait, left));
        }
        readAvailable(wait);
    }
}

void terminalWatchSignals(void (*endOnSignal)(int signal)) {
    signalEnder = endOnSignal;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onTerminatingSignal;
    for (int signal : terminatingSignals) {
        (void)sigaction(signal, &action, nullptr);
    }
    action.sa_handler = onStop;
    action.sa_flags = SA_RESTART;
    (void)sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = nullptr;
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO;
    for (int signal : crashSignals) {
        (void)sigaction(signal, &action, &crashDefaults[signal]);
    }
}

int terminalCaughtSignal() {
    return caughtSignal.load();
}

void terminalCheckSignals() {
    const int signal = caughtSignal.load();
    if (signal == 0) {
        return;
    }
    terminalRestore();
    if (signalEnder != nullptr) {
        signalEnder(signal);
    }
    terminalDieOfSignal(signal);
}

void terminalDieOfSignal(int signal) {
    terminalRestore();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    (void)sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
    (void)pthread_kill(pthread_self(), signal);  // delivered before it returns
    _exit(128 + signal);  // for a signal that is ignored by default
}
