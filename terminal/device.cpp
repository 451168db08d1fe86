// The terminal device: shows the cell buffer on a real terminal through the writer and
// reads the keyboard as raw bytes, decoded into PC keys. It checks the terminal before
// touching it, and hands it back as it found it on every way out.
#include "console/console.h"
#include "terminal/description.h"
#include "terminal/device_parts.h"
#include "terminal/record_socket.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int fatalErrorStatus = 1;
// A pause that starts this soon after the previous one ended continues its timeline.
constexpr std::int64_t pauseChainWindowNs = 100'000'000;

// ---- State ------------------------------------------------------------------------------

TerminalCapabilities terminal;
TerminalFront front;
TerminalOutput output;
bool terminalTaken = false;

// The terminal's size; below 80 x 25 a notice stands in for the screen, and the cell
// buffer carries on unseen.
int terminalColumns = 0;
int terminalRows = 0;
bool noticeShown = false;

std::int64_t lastPauseDeadlineNs = 0;
bool pauseMayChain = false;

bool tooSmall() {
    return terminalColumns < screenColumns || terminalRows < screenRows;
}

// ---- Handing the terminal back ----------------------------------------------------------

void prepareHandBack() {
    TerminalFront scratch;
    handBackBytes.length = 0;
    writeHandBack(terminal, scratch, handBackBytes);
}

void handBack() {
    if (!terminalTaken) return;
    endingStarted = 1;
    flushOutput(output);
    writeHandBack(terminal, front, output);
    flushOutput(output);
    restoreTerminalModes();
    terminalTaken = false;
}

// ---- Showing the cell buffer -------------------------------------------------------------

bool measureSize() {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
    terminalColumns = size.ws_col;
    terminalRows = size.ws_row;
    return true;
}

bool sizeUnknown() {
    return terminalColumns == 0 || terminalRows == 0;
}

void showNotice() {
    char size[48] = ""; // stays empty where the terminal reports no size
    const char* lines[5] = {"Veltrano needs a terminal", "of at least 80 columns", "and 25 rows.",
                            "", size};
    if (sizeUnknown()) {
        lines[0] = "This terminal reports no size.";
        lines[1] = "Set it, for example with";
        lines[2] = "stty rows 25 cols 80";
    } else {
        std::snprintf(size, sizeof size, "This one is %d x %d.", terminalColumns, terminalRows);
    }
    // A terminal that reports no size is drawn on as if it had a small one.
    const int columns = sizeUnknown() ? 40 : terminalColumns;
    const int rows = sizeUnknown() ? 5 : terminalRows;
    writeNotice(terminal, front, lines, 5, columns, rows, output);
}

// Draws what changed since the last call and puts it on the terminal.
void showScreen() {
    if (!terminalTaken) return;
    if (tooSmall()) {
        if (!noticeShown) showNotice();
        noticeShown = true;
    } else {
        while (
            !writeScreen(terminal, front, cellBuffer, cursorX, cursorY, currentAttribute, output))
            flushOutput(output);
    }
    flushOutput(output);
}

// Whatever the terminal made of the old picture, it is painted again in full.
void repaintAll() {
    front.shownValid = false;
    front.cursorKnown = false;
    front.wrapAfterRow = -1;
    front.pen.known = false;
    noticeShown = false;
}

void handleResize() {
    measureSize();
    repaintAll();
}

// ---- Job control ------------------------------------------------------------------------------

void takeOver() {
    writeTakeOver(terminal, front, output);
    flushOutput(output);
    terminalTaken = true;
}

void resume();

// SIGTSTP: the terminal as it was found, then stopped. The kernel does not stop a process
// whose group no shell minds (an orphaned group), and then the game simply goes on.
void suspend() {
    handBack();
    endingStarted = 0;
    stopProcess();
    continueSignalled = 0;
    resume();
}

// SIGCONT, however the stop came (SIGSTOP and debuggers give no warning): the game's
// modes again, the size measured again, and everything painted again.
void resume() {
    if (!applyGameModes()) fail("cannot set the terminal's modes");
    takeOver();
    measureSize();
    repaintAll();
}

// ---- Opening -------------------------------------------------------------------------------

bool localeIsUtf8() {
    // Characters only: nothing else of the locale matters here.
    if (std::setlocale(LC_CTYPE, "") == nullptr && errno == ENOMEM) {
        std::fprintf(stderr, "veltrano: %s\n", describeProblem(DescriptionProblem::outOfMemory));
        std::exit(fatalErrorStatus);
    }
    const char* codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

} // namespace

// ---- Shared with the other parts ---------------------------------------------------------

void handleSignals() {
    if (terminationSignal != 0) leave(128 + terminationSignal);
    if (interruptSignalled != 0) breakRequested = true;
    if (stopSignalled != 0) {
        stopSignalled = 0;
        suspend();
    }
    if (continueSignalled != 0) {
        continueSignalled = 0;
        resume();
    }
    if (resizeSignalled != 0) {
        resizeSignalled = 0;
        handleResize();
    }
}

void leave(int status) {
    recordSocketFinish();
    handBack();
    std::exit(status);
}

void fail(const char* what) {
    const int error = errno;
    handBack();
    std::fprintf(stderr, "veltrano: %s", what);
    if (error != 0) std::fprintf(stderr, ": %s", std::strerror(error));
    std::fputc('\n', stderr);
    std::exit(fatalErrorStatus);
}

// ---- The device functions ----------------------------------------------------------------

void deviceOpen() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("veltrano: an interactive terminal is needed\n", stderr);
        std::exit(fatalErrorStatus);
    }
    const bool utf8 = localeIsUtf8();
    // Everything is read and checked before the terminal is touched.
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') {
        std::fputs("veltrano: the terminal type is not set (set TERM)\n", stderr);
        std::exit(fatalErrorStatus);
    }
    const DescriptionProblem problem = readTerminalDescription(type, utf8, terminal);
    if (problem != DescriptionProblem::none) {
        std::fprintf(stderr, "veltrano: %s\n", describeProblem(problem));
        std::exit(fatalErrorStatus);
    }
    errno = 0;
    if (!measureSize()) fail("cannot read the terminal's size");
    if (sizeUnknown()) {
        std::fputs("veltrano: this terminal reports no size; set it, for example with "
                   "\"stty rows 25 cols 80\"\n",
                   stderr);
        std::exit(fatalErrorStatus);
    }
    if (!saveTerminalModes()) fail("cannot read the terminal's modes");
    if (!utf8) prepareEightBitInput();
    prepareHandBack();
    openOutput();
    if (!installSignalHandlers()) fail("cannot set up the signals");
    if (!applyGameModes()) fail("cannot set the terminal's modes");
    takeOver();
}

KeyPress deviceReadKey() {
    pauseMayChain = false;
    for (;;) {
        if (breakRequested) return KeyPress{0, 0};
        showScreen();
        if (keyQueued()) return takeKey();
        serviceInput(-1);
    }
}

bool deviceBreakRequested() {
    // A cheap look at the input, so that a break typed while the program is busy counts.
    if (!breakRequested && terminalTaken) serviceInput(0);
    return breakRequested;
}

void deviceDropKeys() {
    dropKeys();
}

void devicePause(int milliseconds) {
    // The pause runs from the moment its screen is out, so none looks short.
    showScreen();
    const std::int64_t now = gameClockNs();
    // Back-to-back pauses (a countdown) keep to one timeline, so they do not drift.
    const bool chained = pauseMayChain && now >= lastPauseDeadlineNs &&
                         now - lastPauseDeadlineNs < pauseChainWindowNs;
    const std::int64_t deadline =
        (chained ? lastPauseDeadlineNs : now) + std::int64_t(milliseconds) * 1'000'000;
    while (!breakRequested && gameClockNs() < deadline) {
        serviceInput(deadline);
        showScreen();
    }
    lastPauseDeadlineNs = deadline;
    pauseMayChain = !breakRequested;
}

void deviceBeep() {
    if (terminalTaken) writeBell(terminal, output);
}

std::uint64_t deviceTimeOfDay() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
}

std::uint64_t deviceClockMs() {
    return std::uint64_t(gameClockNs() / 1'000'000);
}

void deviceExit(int status) {
    endingStarted = 1;
    recordSocketFinish();
    const bool broken = breakRequested && status == 255;
    const bool ownScreen = terminal.enterScreen.length > 0 && terminal.leaveScreen.length > 0;
    // The last screen would go with the alternate screen unseen; without one it stays.
    if (!ownScreen) showScreen();
    handBack();
    // The game's screen goes with the terminal's alternate screen, so the break leaves
    // its mark where the player's shell resumes. Without one, the screen (and the "^C"
    // the console wrote on it) stays.
    if (broken && ownScreen) {
        std::memcpy(output.bytes, "^C\n", 3);
        output.length = 3;
        flushOutput(output);
    }
    std::exit(status);
}
