// The terminal device: shows the cell buffer on a real terminal through ncursesw
// and reads the keyboard as raw bytes, decoded into PC keys. It hands the terminal
// back as it found it on every way out.
#define NCURSES_WIDECHAR 1

#include "console/console.h"
#include "console/cp437.h"
#include "console/device.h"
#include "console/key_decoder.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curses.h>
#include <cwchar>
#include <fcntl.h>
#include <initializer_list>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- Exit statuses and timings -------------------------------------------------------

// The terminal went away (end of input, a read error, a hang-up): as if by SIGHUP.
constexpr int terminalGoneStatus = 128 + SIGHUP;
constexpr int fatalErrorStatus = 1;
// How long an ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr std::int64_t escapeDelayNs = 25'000'000;
// A pause that starts this soon after the previous one ended continues its timeline.
constexpr std::int64_t pauseChainWindowNs = 100'000'000;

// ---- State ------------------------------------------------------------------------------

termios originalTermios;
bool haveOriginalTermios = false;
SCREEN* terminalScreen = nullptr;

// Signal handlers only set these and wake the wait through the pipe.
volatile std::sig_atomic_t interruptSignalled = 0;
volatile std::sig_atomic_t resizeSignalled = 0;
volatile std::sig_atomic_t terminationSignal = 0;
int wakePipe[2] = {-1, -1};

KeyDecoder decoder;
std::uint8_t eightBitInput[128];
std::int64_t escapeDeadlineNs = 0;
bool breakRequested = false;

// Typed keys not yet read. Room for a long paste; keys beyond it are dropped, so
// the earliest typed are the ones kept.
constexpr int keyQueueCapacity = 8192;
KeyPress keyQueue[keyQueueCapacity];
int keyQueueHead = 0;
int keyQueueCount = 0;

std::int64_t lastPauseDeadlineNs = 0;
bool pauseMayChain = false;

// ---- Clock ---------------------------------------------------------------------------------

std::int64_t monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// ---- Handing the terminal back ----------------------------------------------------------

void restoreTerminal() {
    if (terminalScreen != nullptr) {
        endwin();
        delscreen(terminalScreen);
        terminalScreen = nullptr;
    }
    // Exactly the modes found at start, whatever ncurses made of them.
    if (haveOriginalTermios) tcsetattr(STDIN_FILENO, TCSANOW, &originalTermios);
}

[[noreturn]] void leave(int status) {
    restoreTerminal();
    std::exit(status);
}

[[noreturn]] void fail(const char* what) {
    const int error = errno;
    restoreTerminal();
    std::fprintf(stderr, "veltrano: %s", what);
    if (error != 0) std::fprintf(stderr, ": %s", std::strerror(error));
    std::fputc('\n', stderr);
    std::exit(fatalErrorStatus);
}

// ---- Signals ---------------------------------------------------------------------------------

void onSignal(int signal) {
    const int savedErrno = errno;
    // A second request to end while the first is still waiting (the program stuck
    // writing to a terminal that does not read): out at once, with the tty's modes back.
    if (terminationSignal != 0 && signal != SIGINT && signal != SIGWINCH) {
        if (haveOriginalTermios) tcsetattr(STDIN_FILENO, TCSANOW, &originalTermios);
        _exit(128 + signal);
    }
    if (signal == SIGINT)
        interruptSignalled = 1;
    else if (signal == SIGWINCH)
        resizeSignalled = 1;
    else
        terminationSignal = signal;
    [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], "s", 1);
    errno = savedErrno;
}

// Installed before ncurses starts, so that it keeps its own handlers out of the way.
void installSignalHandlers() {
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("cannot create a pipe");
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH})
        sigaction(signal, &action, nullptr);
}

void handleResize();

void handleSignals() {
    if (terminationSignal != 0) leave(128 + terminationSignal);
    if (interruptSignalled != 0) breakRequested = true;
    if (resizeSignalled != 0) {
        resizeSignalled = 0;
        handleResize();
    }
}

// ---- Colours -------------------------------------------------------------------------------

enum class Palette { xterm256, ansi16, ansi8, monochrome };
Palette palette = Palette::monochrome;

// The xterm-256 colours nearest to the VGA palette, in PC order.
constexpr short vgaIn256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                240, 63, 83, 87, 203, 207, 227, 231};
// PC colour order (blue first) to ANSI order (red first).
constexpr short pcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short terminalColour(int pc) {
    switch (palette) {
    case Palette::xterm256: return vgaIn256[pc];
    case Palette::ansi16: return short(pcToAnsi[pc & 7] + (pc & 8));
    default: return pcToAnsi[pc & 7];
    }
}

// With sixteen foregrounds every fg/bg pair has its own colour pair; with eight the
// bright foregrounds share the dark ones' pairs, and black on black (pair 0, which
// cannot be set) is drawn as light grey on black instead.
short colourPair(int foreground, int background) {
    if (palette == Palette::xterm256 || palette == Palette::ansi16)
        return short(1 + foreground + 16 * background);
    const int pair = (foreground & 7) + 8 * background;
    return short(pair == 0 ? 7 : pair);
}

void setUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    // Every pair the game uses names both its colours, black included. Telling ncurses
    // that pair 0 is the terminal's own default keeps it from taking white on black for
    // granted and leaving a foreground unsent.
    use_default_colors();
    if (COLORS >= 256 && COLOR_PAIRS > 128)
        palette = Palette::xterm256;
    else if (COLORS >= 16 && COLOR_PAIRS > 128)
        palette = Palette::ansi16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        palette = Palette::ansi8;
    else
        return;
    const int foregrounds = palette == Palette::ansi8 ? 8 : 16;
    for (int background = 0; background < 8; ++background)
        for (int foreground = 0; foreground < foregrounds; ++foreground)
            if (foreground != 0 || background != 0 || foregrounds == 16)
                init_pair(colourPair(foreground, background), terminalColour(foreground),
                          terminalColour(background));
}

// ---- Glyphs ------------------------------------------------------------------------------------

struct Glyph {
    wchar_t character;
    attr_t extra; // A_ALTCHARSET for line drawing
};
Glyph glyphs[256];

chtype lineDrawingCharacter(LineDrawing kind) {
    switch (kind) {
    case LineDrawing::horizontal: return ACS_HLINE;
    case LineDrawing::vertical: return ACS_VLINE;
    case LineDrawing::upperLeft: return ACS_ULCORNER;
    case LineDrawing::upperRight: return ACS_URCORNER;
    case LineDrawing::lowerLeft: return ACS_LLCORNER;
    case LineDrawing::lowerRight: return ACS_LRCORNER;
    case LineDrawing::teeLeft: return ACS_LTEE;
    case LineDrawing::teeRight: return ACS_RTEE;
    case LineDrawing::teeUp: return ACS_BTEE;
    case LineDrawing::teeDown: return ACS_TTEE;
    case LineDrawing::cross: return ACS_PLUS;
    case LineDrawing::shade: return ACS_CKBOARD;
    case LineDrawing::block: return ACS_BLOCK;
    default: return ' ';
    }
}

bool localeCanShow(wchar_t character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state = {};
    return wcrtomb(bytes, character, &state) != static_cast<std::size_t>(-1) &&
           wcwidth(character) == 1;
}

// In UTF-8 every byte shows its own glyph (█ through Unicode too); elsewhere line
// drawing goes through the alternate character set and the rest through the
// locale's characters where it has them, or the nearest ASCII.
void setUpGlyphs(bool utf8) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto character = static_cast<wchar_t>(cp437Glyphs[byte]);
        const LineDrawing kind = cp437LineDrawing(static_cast<std::uint8_t>(byte));
        Glyph& glyph = glyphs[byte];
        if (utf8 && wcwidth(character) == 1) {
            glyph = Glyph{character, A_NORMAL};
        } else if (!utf8 && kind != LineDrawing::none) {
            const chtype acs = lineDrawingCharacter(kind);
            glyph = Glyph{static_cast<wchar_t>(acs & A_CHARTEXT), acs & A_ATTRIBUTES};
        } else if (byte >= 32 && byte < 127) {
            glyph = Glyph{character, A_NORMAL};
        } else if (!utf8 && localeCanShow(character)) {
            glyph = Glyph{character, A_NORMAL};
        } else {
            glyph = Glyph{static_cast<wchar_t>(cp437NearestAscii(static_cast<std::uint8_t>(byte))),
                          A_NORMAL};
        }
    }
}

// What the bytes 128-255 mean in an 8-bit locale, for the key decoder.
void setUpEightBitInput() {
    for (int byte = 128; byte < 256; ++byte) {
        const char text = static_cast<char>(byte);
        wchar_t character = 0;
        std::mbstate_t state = {};
        int cp437 = -1;
        if (mbrtowc(&character, &text, 1, &state) == 1) cp437 = cp437FromUnicode(character);
        eightBitInput[byte - 128] = static_cast<std::uint8_t>(cp437 > 0 ? cp437 : 0);
    }
}

// ---- Showing the cell buffer -------------------------------------------------------------

// What the terminal shows of the cell buffer, so that only changed cells are drawn.
ScreenCell shownCells[screenCells];
bool shownCellsValid = false;
// Below 80 x 25 a notice stands in for the screen; the cell buffer carries on unseen.
bool terminalTooSmall = false;
bool noticeShown = false;
bool scrollTablesBuilt = false;

void drawCell(int index) {
    const ScreenCell cell = cellBuffer[index];
    const int foreground = cell.attribute & 0x0F;
    const int background = (cell.attribute >> 4) & 0x07;
    attr_t attributes = (cell.attribute & blinkBit) != 0 ? A_BLINK : A_NORMAL;
    short pair = 0;
    Glyph glyph = glyphs[cell.character];
    if (palette == Palette::monochrome) {
        // Bright as bold, dark grey as dim, any background as reverse video.
        if (foreground == 8)
            attributes |= A_DIM;
        else if (foreground > 8)
            attributes |= A_BOLD;
        if (background != 0)
            attributes |= A_REVERSE;
        else if (foreground == 0)
            glyph = Glyph{L' ', A_NORMAL};
    } else {
        pair = colourPair(foreground, background);
        if (palette == Palette::ansi8) {
            if ((foreground & 7) == 0 && background == 0) {
                // Black on black: blank; dark grey on black: dim grey.
                if ((foreground & 8) == 0)
                    glyph = Glyph{L' ', A_NORMAL};
                else
                    attributes |= A_DIM;
            } else if ((foreground & 8) != 0) {
                attributes |= A_BOLD;
            }
        }
    }
    const wchar_t text[2] = {glyph.character, L'\0'};
    cchar_t drawn;
    setcchar(&drawn, text, attributes | glyph.extra, pair, nullptr);
    // At the bottom-right cell the write reports that the cursor cannot move on; the
    // cell itself is drawn all the same.
    mvwadd_wch(stdscr, index / screenColumns, index % screenColumns, &drawn);
}

void drawTooSmallNotice() {
    const char* lines[] = {"Veltrano needs a terminal", "of at least 80 columns", "and 25 rows."};
    werase(stdscr);
    int row = 0;
    for (const char* line : lines)
        if (row < LINES) mvwaddnstr(stdscr, row++, 0, line, COLS);
    char size[40];
    std::snprintf(size, sizeof size, "This one is %d x %d.", COLS, LINES);
    if (row + 1 < LINES) mvwaddnstr(stdscr, row + 1, 0, size, COLS);
    wmove(stdscr, 0, 0);
}

// Draws what changed since the last call and puts it on the terminal.
void showScreen() {
    if (terminalScreen == nullptr) return;
    if (terminalTooSmall) {
        if (noticeShown) return;
        curs_set(0);
        drawTooSmallNotice();
        noticeShown = true;
    } else {
        for (int i = 0; i < screenCells; ++i) {
            if (shownCellsValid && shownCells[i].character == cellBuffer[i].character &&
                shownCells[i].attribute == cellBuffer[i].attribute)
                continue;
            drawCell(i);
            shownCells[i] = cellBuffer[i];
        }
        if (!shownCellsValid) curs_set(1);
        shownCellsValid = true;
        wmove(stdscr, cursorY - 1, cursorX - 1);
    }
    wnoutrefresh(stdscr);
    doupdate();
    if (!scrollTablesBuilt) {
        // ncurses builds its scroll optimiser's tables at the first update after a clear;
        // this one has nothing to send, and the heap stays still from the first screen on.
        doupdate();
        scrollTablesBuilt = true;
    }
}

void handleResize() {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return;
    resize_term(size.ws_row, size.ws_col);
    terminalTooSmall = LINES < screenRows || COLS < screenColumns;
    // Whatever the terminal made of the old picture, paint it all again.
    werase(stdscr);
    clearok(curscr, TRUE);
    shownCellsValid = false;
    noticeShown = false;
}

// ---- Reading the keyboard ---------------------------------------------------------------

void queueKeys(const DecodedKeys& keys) {
    if (keys.breakPressed) breakRequested = true;
    for (int i = 0; i < keys.count; ++i) {
        if (keyQueueCount == keyQueueCapacity) return;
        keyQueue[(keyQueueHead + keyQueueCount) % keyQueueCapacity] = keys.keys[i];
        ++keyQueueCount;
    }
}

[[noreturn]] void terminalGone() {
    leave(terminalGoneStatus);
}

void readInput() {
    std::uint8_t bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count == 0) terminalGone();
    if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        terminalGone();
    }
    for (ssize_t i = 0; i < count; ++i)
        queueKeys(decodeKeyByte(decoder, bytes[i]));
    if (keyDecoderAwaitsMore(decoder)) escapeDeadlineNs = monotonicNs() + escapeDelayNs;
}

bool inputWaiting() {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

void drainWakePipe() {
    char bytes[64];
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

constexpr std::int64_t noDeadline = -1;
constexpr std::int64_t justLook = 0;
constexpr std::int64_t longWaitNs = 50'000'000;

// One wait for input, a signal or a deadline on the monotonic clock, and whatever
// came is taken in.
void serviceInput(std::int64_t deadlineNs) {
    handleSignals();
    const std::int64_t now = monotonicNs();
    if (keyDecoderAwaitsMore(decoder) && now >= escapeDeadlineNs) {
        // Only a silent terminal settles a sequence: bytes already waiting (sent while
        // the program was busy with the keys before them) are its rest, read first.
        if (inputWaiting()) return readInput();
        queueKeys(decodeKeyTimeout(decoder));
        return; // the caller looks at what the silence settled before waiting again
    }
    const bool escapePending = keyDecoderAwaitsMore(decoder);
    std::int64_t wakeNs = deadlineNs;
    if (escapePending && (wakeNs < 0 || escapeDeadlineNs < wakeNs)) wakeNs = escapeDeadlineNs;
    std::int64_t waitNs = wakeNs > now ? wakeNs - now : 0;
    // The kernel may end a poll up to 0.1 % of its timeout late, 3.3 ms on a countdown
    // step. A long wait therefore ends a little early, and the short one after it,
    // whose lateness is some microseconds, meets the deadline.
    if (waitNs > longWaitNs) waitNs -= waitNs / 500;
    const timespec timeout = {time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    const int ready = ppoll(fds, 2, wakeNs < 0 ? nullptr : &timeout, nullptr);
    if (ready < 0) {
        if (errno == EINTR) return;
        fail("cannot wait for input");
    }
    if (fds[1].revents != 0) drainWakePipe();
    if ((fds[0].revents & POLLIN) != 0)
        readInput();
    else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        terminalGone();
    handleSignals();
}

// ---- Opening -------------------------------------------------------------------------------

bool localeIsUtf8() {
    std::setlocale(LC_CTYPE, ""); // characters only: nothing else of the locale matters here
    const char* codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// ncurses keeps an analysis of every parameterised terminal string, made when it is first
// formatted, and the C library loads the locale's wide-character conversion when it is
// first asked: both are done here, before the first screen, not in the middle of a game.
void prepareFirstUseTables() {
    for (const char* name : {"cup", "hpa", "vpa", "cub", "cuf", "cuu", "cud", "ech", "ich", "dch",
                             "il", "dl", "indn", "rin", "rep", "csr", "sgr", "setaf", "setab"}) {
        const char* format = tigetstr(name);
        if (format != nullptr && format != reinterpret_cast<char*>(-1))
            tiparm(format, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    }
    // The full block, which ncurses later converts to see whether it is one byte.
    char bytes[MB_LEN_MAX];
    std::mbstate_t state = {};
    wcrtomb(bytes, static_cast<wchar_t>(cp437Glyphs[219]), &state);
}

// Raw input as the decoder wants it: every byte as typed, eight bits, no CR to LF.
void setRawInput() {
    raw();
    noecho();
    nonl();
    termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) != 0) fail("cannot read the terminal's modes");
    modes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | ISTRIP | IXON | BRKINT | PARMRK);
    modes.c_cflag = (modes.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) fail("cannot set the terminal's modes");
    def_prog_mode(); // so that ncurses puts these modes back whenever it resets them
}

} // namespace

// ---- The device functions ----------------------------------------------------------------

void deviceOpen() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("veltrano: an interactive terminal is needed\n", stderr);
        std::exit(1);
    }
    const bool utf8 = localeIsUtf8();
    if (tcgetattr(STDIN_FILENO, &originalTermios) != 0) fail("cannot read the terminal's modes");
    haveOriginalTermios = true;
    installSignalHandlers();

    use_env(FALSE); // the size comes from the terminal itself, not from $LINES and $COLUMNS
    use_tioctl(TRUE);
    terminalScreen = newterm(nullptr, stdout, stdin);
    errno = 0;
    if (terminalScreen == nullptr) fail("this terminal type is not known (check TERM)");
    const char* cursorAddressing = tigetstr("cup");
    if (cursorAddressing == nullptr || cursorAddressing == reinterpret_cast<char*>(-1))
        fail("this terminal cannot place the cursor (check TERM)");
    intrflush(stdscr, FALSE);
    setRawInput();
    keypad(stdscr, FALSE); // keys are read as bytes and decoded here
    typeahead(-1);         // never hold back output because keys are waiting
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(1);
    setUpColours();
    setUpGlyphs(utf8);
    if (!utf8) {
        setUpEightBitInput();
        decoder.eightBitToCp437 = eightBitInput;
    }
    terminalTooSmall = LINES < screenRows || COLS < screenColumns;
    prepareFirstUseTables();
}

KeyPress deviceReadKey() {
    pauseMayChain = false;
    for (;;) {
        if (breakRequested) return KeyPress{0, 0};
        showScreen();
        if (keyQueueCount > 0) {
            const KeyPress key = keyQueue[keyQueueHead];
            keyQueueHead = (keyQueueHead + 1) % keyQueueCapacity;
            --keyQueueCount;
            return key;
        }
        serviceInput(noDeadline);
    }
}

bool deviceBreakRequested() {
    // A cheap look at the input, so that a break typed while the program is busy counts.
    if (!breakRequested && terminalScreen != nullptr) serviceInput(justLook);
    return breakRequested;
}

void deviceDropKeys() {
    keyQueueCount = 0;
    const std::uint8_t* eightBit = decoder.eightBitToCp437;
    decoder = KeyDecoder{};
    decoder.eightBitToCp437 = eightBit;
    tcflush(STDIN_FILENO, TCIFLUSH); // and what the terminal has sent but not yet been read
}

void devicePause(int milliseconds) {
    // The pause runs from the moment its screen is out, so none looks short.
    showScreen();
    const std::int64_t now = monotonicNs();
    // Back-to-back pauses (a countdown) keep to one timeline, so they do not drift.
    const bool chained = pauseMayChain && now >= lastPauseDeadlineNs &&
                         now - lastPauseDeadlineNs < pauseChainWindowNs;
    const std::int64_t deadline =
        (chained ? lastPauseDeadlineNs : now) + std::int64_t(milliseconds) * 1'000'000;
    while (!breakRequested && monotonicNs() < deadline) {
        serviceInput(deadline);
        showScreen();
    }
    lastPauseDeadlineNs = deadline;
    pauseMayChain = !breakRequested;
}

void deviceBeep() {
    if (terminalScreen != nullptr) beep();
}

std::uint64_t deviceTimeOfDay() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
}

std::uint64_t deviceClockMs() {
    return std::uint64_t(monotonicNs() / 1'000'000);
}

void deviceExit(int status) {
    showScreen();
    const bool broken = breakRequested && status == 255;
    restoreTerminal();
    // The game's screen goes with the terminal's alternate screen; the break leaves
    // its mark where the player's shell resumes.
    if (broken) {
        [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, "^C\n", 3);
    }
    std::exit(status);
}
