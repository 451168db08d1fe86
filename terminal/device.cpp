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
constexpr std::size_t longestTypeName = 512;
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
    char size[48] = "";
    const char* lines[7] = {
        "Veltrano needs a terminal", "of at least 80 columns",      "and 25 rows.", "", size,
        "Make the window larger:",   "the game goes on once it is."};
    int count = 7;
    if (sizeUnknown()) {
        lines[0] = "This terminal reports no size.";
        lines[1] = "Set it, for example with";
        lines[2] = "stty rows 25 cols 80";
        lines[4] = "The game goes on once it is set.";
        count = 5;
    } else {
        std::snprintf(size, sizeof size, "This one is %d x %d.", terminalColumns, terminalRows);
    }
    // A terminal that reports no size is drawn on as if it had a small one.
    const int columns = sizeUnknown() ? 40 : terminalColumns;
    const int rows = sizeUnknown() ? 5 : terminalRows;
    writeNotice(terminal, front, lines, count, columns, rows, output);
}

// Whatever the terminal made of the old picture, it is painted again in full.
void repaintAll() {
    front.shownValid = false;
    front.cursorKnown = false;
    front.wrapAfterRow = -1;
    front.pen.known = false;
    noticeShown = false;
}

// Draws what changed since the last call and puts it on the terminal.
void showScreen() {
    if (!terminalTaken) return;
    if (repaintRequested) {
        repaintRequested = false;
        repaintAll();
    }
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

void handleResize() {
    measureSize();
    repaintAll();
}

// Waits as serviceInput does. Keys typed while the notice stands in for the screen were
// typed blind, and none of them acts (the break still does).
void takeInput(std::int64_t deadlineNs) {
    serviceInput(deadlineNs);
    if (terminalTaken && tooSmall()) dropKeys();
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
    callOffEnding();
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

// Debian's xterm says TERM=xterm, whose description has 8 colours, though xterm shows 256
// (the PC's brown then falls on yellow). An xterm tells what it is by XTERM_VERSION: its
// description with 256 colours, the same in everything else, is read for it, where the
// database has one.
DescriptionProblem readDescription(const char* type, bool utf8) {
    const char* xtermVersion = std::getenv("XTERM_VERSION");
    if (std::strcmp(type, "xterm") == 0 && xtermVersion != nullptr && *xtermVersion != '\0' &&
        readTerminalDescription("xterm-256color", utf8, terminal) == DescriptionProblem::none)
        return DescriptionProblem::none;
    return readTerminalDescription(type, utf8, terminal);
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
    // ncurses takes no name past 512 bytes, and blames the database for it.
    const DescriptionProblem problem = std::strlen(type) > longestTypeName
                                           ? DescriptionProblem::unknownType
                                           : readDescription(type, utf8);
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
        takeInput(-1);
    }
}

bool deviceBreakRequested() {
    // A cheap look at the input, so that a break typed while the program is busy counts.
    if (!breakRequested && terminalTaken) takeInput(0);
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
        takeInput(deadline);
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
    handBack();
    // The game's screen goes (with the terminal's alternate screen, or cleared where it has
    // none), so the break leaves its mark where the player's shell resumes.
    if (broken) {
        std::memcpy(output.bytes, "^C\n", 3);
        output.length = 3;
        flushOutput(output);
    }
    std::exit(status);
}
