// The terminal's modes and the process's signals: raw modes in, the modes found given
// back on every way out (crashes too), job control, and output that a terminal which
// stops reading cannot hold up for ever once the game is ending.
#include "terminal/device_parts.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

volatile std::sig_atomic_t interruptSignalled = 0;
volatile std::sig_atomic_t resizeSignalled = 0;
volatile std::sig_atomic_t stopSignalled = 0;
volatile std::sig_atomic_t continueSignalled = 0;
volatile std::sig_atomic_t terminationSignal = 0;
volatile std::sig_atomic_t endingStarted = 0;
int wakePipe[2] = {-1, -1};
TerminalOutput handBackBytes;

namespace {

termios originalModes;
bool haveOriginalModes = false;
int outputFd = STDOUT_FILENO;
bool outputBroken = false;

// How long output waits for a terminal that does not read, once the game is ending.
constexpr int endingOutputGraceMs = 1000;

// ---- Signal handlers ---------------------------------------------------------------------

void writeAll(int fd, const char* bytes, int length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, static_cast<std::size_t>(length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<int>(n);
    }
}

// Everything here is async-signal-safe: tcsetattr, write, _exit, raise.
void handBackFromHandler() {
    restoreTerminalModes();
    writeAll(outputFd, handBackBytes.bytes, handBackBytes.length);
}

void wake() {
    [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], "s", 1);
}

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    // A second request to end while the first is still under way (the program stuck
    // writing to a terminal that does not read): out at once, the terminal handed back.
    if (endingStarted != 0 || terminationSignal != 0 ||
        (signal == SIGINT && interruptSignalled != 0)) {
        handBackFromHandler();
        _exit(128 + signal);
    }
    if (signal == SIGINT)
        interruptSignalled = 1;
    else
        terminationSignal = signal;
    wake();
    errno = savedErrno;
}

void onDeviceSignal(int signal) {
    const int savedErrno = errno;
    if (signal == SIGWINCH)
        resizeSignalled = 1;
    else if (signal == SIGTSTP)
        stopSignalled = 1;
    else if (signal == SIGCONT)
        continueSignalled = 1;
    wake();
    errno = savedErrno;
}

// A crash: the modes back, then the same signal's own end (the handler is reset).
void onCrash(int signal) {
    handBackFromHandler();
    raise(signal);
}

// Room for the crash handler when the crash is the stack running out.
alignas(16) char crashStack[65536];

} // namespace

// ---- Modes ---------------------------------------------------------------------------------

bool saveTerminalModes() {
    if (tcgetattr(STDIN_FILENO, &originalModes) != 0) return false;
    haveOriginalModes = true;
    return true;
}

bool applyGameModes() {
    termios modes = originalModes;
    // Input: every byte as typed, eight bits, no CR to LF, no flow control, and no
    // signals from keys (Ctrl-C is read and decoded as the break).
    modes.c_iflag &=
        ~tcflag_t(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | BRKINT | PARMRK | INPCK | IUCLC);
    modes.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    modes.c_cflag = (modes.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    // Output: sent as it stands. Post-processing (OLCUC upper-casing, ONLCR, OCRNL, tab
    // expansion) would corrupt the sequences.
    modes.c_oflag &= ~tcflag_t(OPOST);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0)
        if (errno != EINTR) return false;
    return true;
}

void restoreTerminalModes() {
    if (!haveOriginalModes) return;
    while (tcsetattr(STDIN_FILENO, TCSANOW, &originalModes) != 0 && errno == EINTR) {
    }
}

// ---- Signals --------------------------------------------------------------------------------

bool installSignalHandlers() {
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal ends a blocked write or wait, so that it is acted on.
    action.sa_handler = onEndingSignal;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                       SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR})
        if (sigaction(signal, &action, nullptr) != 0) return false;
    action.sa_handler = onDeviceSignal;
    for (int signal : {SIGWINCH, SIGTSTP, SIGCONT})
        if (sigaction(signal, &action, nullptr) != 0) return false;

    // Without the stack of its own the crash handler still runs for every crash but the
    // stack running out.
    const stack_t alternate = {crashStack, 0, sizeof crashStack};
    const bool haveCrashStack = sigaltstack(&alternate, nullptr) == 0;
    action.sa_handler = onCrash;
    action.sa_flags = SA_RESETHAND | SA_NODEFER | (haveCrashStack ? SA_ONSTACK : 0);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        if (sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}

void stopProcess() {
    struct sigaction standard = {};
    struct sigaction ours = {};
    sigemptyset(&standard.sa_mask);
    standard.sa_handler = SIG_DFL;
    // Raised into our own handler, SIGTSTP would only ask for the stop again: the game
    // goes on instead, as when the kernel does not stop it.
    if (sigaction(SIGTSTP, &standard, &ours) != 0) return;
    raise(SIGTSTP); // stops here until SIGCONT
    // Setting back what was just read cannot fail; should it, SIGTSTP stops the game
    // without the terminal handed back, and nothing here could do better.
    [[maybe_unused]] const int restored = sigaction(SIGTSTP, &ours, nullptr);
}

// ---- Output ---------------------------------------------------------------------------------

void openOutput() {
    // Its own open file description, so that not blocking on it leaves the shell's
    // (shared with standard input and output) as it is.
    const char* name = ttyname(STDOUT_FILENO);
    const int fd = name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) outputFd = fd;
}

namespace {

bool ending() {
    return endingStarted != 0 || terminationSignal != 0 || interruptSignalled != 0 ||
           breakRequested;
}

std::int64_t endingSinceNs = -1;

// Waits until the terminal takes more output; false once it is time to stop waiting.
bool waitForRoom() {
    int timeoutMs = -1;
    if (ending()) {
        const std::int64_t now = gameClockNs();
        if (endingSinceNs < 0) endingSinceNs = now;
        const std::int64_t left = endingOutputGraceMs - (now - endingSinceNs) / 1'000'000;
        if (left <= 0) return false;
        timeoutMs = static_cast<int>(left);
    }
    pollfd fds[2] = {{outputFd, POLLOUT, 0}, {wakePipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready > 0 && fds[1].revents != 0) {
        char bytes[64];
        while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) outputBroken = true;
    return !outputBroken;
}

} // namespace

void callOffEnding() {
    endingStarted = 0;
    // The next ending's grace runs from its own start, not from this one's.
    endingSinceNs = -1;
}

void flushOutput(TerminalOutput& out) {
    int done = 0;
    while (done < out.length && !outputBroken) {
        const ssize_t n =
            write(outputFd, out.bytes + done, static_cast<std::size_t>(out.length - done));
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitForRoom()) {
                // A terminal that does not read: what it has not taken is dropped, so
                // that the sequences that hand it back can still go out.
                tcflush(outputFd, TCOFLUSH);
                break;
            }
        } else {
            outputBroken = true;
        }
    }
    out.length = 0;
}
