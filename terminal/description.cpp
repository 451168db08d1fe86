// The terminal's description, read through libtinfo: its capability strings formatted
// for every position, distance and colour the writer uses, so that nothing is formatted
// (or allocated) once the game runs; and how each code page 437 byte goes out.
#include "terminal/description.h"

#include "console/cp437.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <term.h>
#include <unistd.h>

// term.h defines the capabilities' short names as macros; none is used here.
#undef lines
#undef columns
#undef bell

namespace {

// ---- Capabilities ---------------------------------------------------------------------------

const char* capability(const char* name) {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

int number(const char* name) {
    return tigetnum(name);
}

// Keeps the bytes without terminfo's padding ($<5>, $<2*/>), which no terminal the game
// runs on needs; a sequence too long for its place counts as missing.
template <int n> void keep(TerminalBytes<n>& into, const char* bytes) {
    into = TerminalBytes<n>{};
    if (bytes == nullptr) return;
    int length = 0;
    for (const char* p = bytes; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        if (length == n - 1) {
            into = TerminalBytes<n>{};
            return;
        }
        into.bytes[length++] = *p;
    }
    into.length = std::uint8_t(length);
}

template <int n> void keepCapability(TerminalBytes<n>& into, const char* name) {
    keep(into, capability(name));
}

template <int n>
void keepFormatted(TerminalBytes<n>& into, const char* format, long a, long b = 0) {
    keep(into, format == nullptr ? nullptr : tiparm(format, a, b));
}

// ---- Colours ---------------------------------------------------------------------------------

// PC colour order (blue first) to ANSI order (red first).
constexpr int pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The game shows 16 foregrounds on 8 backgrounds, 128 combinations at once at most.
Palette choosePalette(bool canSetColours) {
    const int colours = number("colors");
    const int pairs = number("pairs");
    if (!canSetColours) return Palette::monochrome;
    if (colours >= 256 && pairs >= 128) return Palette::xterm256;
    if (colours >= 16 && pairs >= 128) return Palette::ansi16;
    if (colours >= 8 && pairs >= 64) return Palette::ansi8;
    return Palette::monochrome;
}

void prepareColours(TerminalCapabilities& terminal) {
    const char* setForeground = capability("setaf");
    const char* setBackground = capability("setab");
    terminal.palette = choosePalette(setForeground != nullptr && setBackground != nullptr);
    for (int pc = 0; pc < 16; ++pc) {
        int foreground = pcToAnsi[pc & 7];
        int background = pcToAnsi[pc & 7];
        if (terminal.palette == Palette::xterm256) {
            foreground = vgaIn256[pc];
            background = vgaIn256[pc & 7];
        } else if (terminal.palette == Palette::ansi16) {
            foreground += pc & 8;
        } else if (terminal.palette == Palette::monochrome) {
            continue;
        }
        keepFormatted(terminal.foreground[pc], setForeground, foreground);
        if (pc < 8) keepFormatted(terminal.background[pc], setBackground, background);
    }
}

// ---- Attributes ------------------------------------------------------------------------------

bool resetsLikeEcma48(const Sequence& reset) {
    const char* bytes = reset.bytes;
    const int length = reset.length;
    for (int i = 0; i + 2 < length; ++i)
        if (bytes[i] == '\x1b' && bytes[i + 1] == '[' &&
            (bytes[i + 2] == 'm' || (i + 3 < length && bytes[i + 2] == '0' && bytes[i + 3] == 'm')))
            return true;
    return false;
}

void prepareAttributes(TerminalCapabilities& terminal) {
    keepCapability(terminal.bold, "bold");
    keepCapability(terminal.dim, "dim");
    keepCapability(terminal.blink, "blink");
    keepCapability(terminal.reverse, "rev");
    keepCapability(terminal.reset, "sgr0");
    keepCapability(terminal.lineDrawingOn, "smacs");
    keepCapability(terminal.lineDrawingOff, "rmacs");
    terminal.attributesAvailable = 0;
    if (terminal.reset.length > 0) {
        if (terminal.bold.length > 0) terminal.attributesAvailable |= attributeBold;
        if (terminal.dim.length > 0) terminal.attributesAvailable |= attributeDim;
        if (terminal.blink.length > 0) terminal.attributesAvailable |= attributeBlink;
        if (terminal.reverse.length > 0) terminal.attributesAvailable |= attributeReverse;
    }
    // Turning one attribute off without the others takes ECMA-48's 22, 25 and 27, which
    // the terminals that take ECMA-48 colours know (a VT100 does not).
    const ShortSequence& someColour = terminal.foreground[1];
    terminal.attributesOffOneByOne = terminal.palette != Palette::monochrome &&
                                     resetsLikeEcma48(terminal.reset) &&
                                     isPlainAttributeSequence(someColour.bytes, someColour.length);
    const char* all = capability("sgr");
    for (int flags = 0; flags < attributeCombinations; ++flags)
        for (int lineDrawing = 0; lineDrawing < 2; ++lineDrawing) {
            Sequence& into = terminal.attributes[flags][lineDrawing];
            into = Sequence{};
            if (all == nullptr || (flags & ~terminal.attributesAvailable) != 0) continue;
            if (lineDrawing != 0 && terminal.lineDrawingOn.length == 0) continue;
            keep(into,
                 tiparm(all, 0L, 0L, long((flags & attributeReverse) != 0),
                        long((flags & attributeBlink) != 0), long((flags & attributeDim) != 0),
                        long((flags & attributeBold) != 0), 0L, 0L, long(lineDrawing)));
        }
}

// ---- Cursor motion and erasing ---------------------------------------------------------------

void prepareMotions(TerminalCapabilities& terminal, const char* cursorAddress) {
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x)
            keepFormatted(terminal.cursorAddress[y][x], cursorAddress, y, x);
    const char* column = capability("hpa");
    const char* row = capability("vpa");
    const char* right = capability("cuf");
    const char* left = capability("cub");
    const char* up = capability("cuu");
    const char* down = capability("cud");
    const char* erase = capability("ech");
    for (int i = 0; i < screenColumns; ++i) {
        keepFormatted(terminal.column[i], column, i);
        keepFormatted(terminal.right[i], right, i);
        keepFormatted(terminal.left[i], left, i);
    }
    for (int i = 0; i < screenRows; ++i) {
        keepFormatted(terminal.row[i], row, i);
        keepFormatted(terminal.up[i], up, i);
        keepFormatted(terminal.down[i], down, i);
    }
    terminal.right[0] = terminal.left[0] = terminal.up[0] = terminal.down[0] = ShortSequence{};
    for (int i = 0; i <= screenColumns; ++i)
        keepFormatted(terminal.eraseCharacters[i], i == 0 ? nullptr : erase, i);
    // rep sends the character, then how often; only the part after the character is kept.
    const char* repeat = capability("rep");
    for (int n = 0; n <= screenColumns; ++n) {
        terminal.repeatTail[n] = ShortSequence{};
        if (repeat == nullptr || n < 2) continue;
        const char* formatted = tiparm(repeat, long('x'), long(n));
        if (formatted[0] == 'x' && std::strchr(formatted + 1, 'x') == nullptr)
            keep(terminal.repeatTail[n], formatted + 1);
    }
    keepCapability(terminal.right1, "cuf1");
    keepCapability(terminal.left1, "cub1");
    keepCapability(terminal.up1, "cuu1");
    keepCapability(terminal.down1, "cud1");
    keepCapability(terminal.carriageReturn, "cr");
    keepCapability(terminal.autoMarginsOff, "rmam");
    keepCapability(terminal.autoMarginsOn, "smam");
    keepCapability(terminal.insertCharacter, "ich1");
    keepCapability(terminal.insertOn, "smir");
    keepCapability(terminal.insertOff, "rmir");
    keepCapability(terminal.enterScreen, "smcup");
    keepCapability(terminal.leaveScreen, "rmcup");
    keepCapability(terminal.enableLineDrawing, "enacs");
    keepCapability(terminal.clearScreen, "clear");
    keepCapability(terminal.eraseLine, "el");
    keepCapability(terminal.hideCursor, "civis");
    keepCapability(terminal.showCursor, "cnorm");
    keepCapability(terminal.bell, "bel");
    terminal.autoMargins = flag("am");
    terminal.eatsNewline = flag("xenl");
    terminal.backColourErase = flag("bce");
    terminal.moveInStandout = flag("msgr");
}

// ---- Glyphs -------------------------------------------------------------------------------------

// The VT100 letter of each line-drawing glyph, as acsc maps them.
char vt100Letter(LineDrawing kind) {
    switch (kind) {
    case LineDrawing::horizontal: return 'q';
    case LineDrawing::vertical: return 'x';
    case LineDrawing::upperLeft: return 'l';
    case LineDrawing::upperRight: return 'k';
    case LineDrawing::lowerLeft: return 'm';
    case LineDrawing::lowerRight: return 'j';
    case LineDrawing::teeLeft: return 't';
    case LineDrawing::teeRight: return 'u';
    case LineDrawing::teeUp: return 'v';
    case LineDrawing::teeDown: return 'w';
    case LineDrawing::cross: return 'n';
    case LineDrawing::shade: return 'a';
    case LineDrawing::block: return '0';
    default: return 0;
    }
}

// The terminal's character for a VT100 line-drawing letter, or 0 when it has none.
char lineDrawingCharacter(const TerminalCapabilities& terminal, const char* pairs,
                          LineDrawing kind) {
    const char letter = vt100Letter(kind);
    if (pairs == nullptr || letter == 0 || terminal.lineDrawingOn.length == 0 ||
        terminal.lineDrawingOff.length == 0)
        return 0;
    for (const char* p = pairs; p[0] != '\0' && p[1] != '\0'; p += 2)
        if (p[0] == letter) return p[1];
    return 0;
}

void setGlyph(GlyphOutput& glyph, const char* bytes, int length, bool lineDrawing) {
    glyph = GlyphOutput{};
    glyph.length = std::uint8_t(length);
    std::memcpy(glyph.bytes, bytes, static_cast<std::size_t>(length));
    glyph.lineDrawing = lineDrawing;
    glyph.blank = !lineDrawing && length == 1 && bytes[0] == ' ';
}

int utf8Encode(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | c >> 6);
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | c >> 12);
    out[1] = char(0x80 | (c >> 6 & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
}

// The locale's own bytes for a character one column wide, or 0 when it has none.
int localeBytes(char32_t character, char* out) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state = {};
    const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(character), &state);
    if (length == static_cast<std::size_t>(-1) || length > 4) return 0;
    if (wcwidth(static_cast<wchar_t>(character)) != 1) return 0;
    std::memcpy(out, bytes, length);
    return static_cast<int>(length);
}

// In UTF-8 every byte shows its own glyph; elsewhere line drawing goes through the
// terminal's line-drawing set and the rest through the locale's characters where it
// has them, or the nearest ASCII.
void prepareGlyphs(TerminalCapabilities& terminal, bool utf8) {
    const char* pairs = capability("acsc");
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        const char32_t character = byte == 0 ? U' ' : cp437Glyphs[byte];
        GlyphOutput& glyph = terminal.glyphs[byte];
        char bytes[4];
        int length = 0;
        if (utf8 && (character < 0x80 || wcwidth(static_cast<wchar_t>(character)) == 1)) {
            setGlyph(glyph, bytes, utf8Encode(character, bytes), false);
        } else if (const char acs =
                       utf8 ? 0 : lineDrawingCharacter(terminal, pairs, cp437LineDrawing(b))) {
            setGlyph(glyph, &acs, 1, true);
        } else if (character >= 0x20 && character < 0x7F) {
            bytes[0] = char(character);
            setGlyph(glyph, bytes, 1, false);
        } else if (!utf8 && (length = localeBytes(character, bytes)) > 0) {
            setGlyph(glyph, bytes, length, false);
        } else {
            bytes[0] = cp437NearestAscii(b);
            setGlyph(glyph, bytes, 1, false);
        }
    }
    for (int byte = 0; byte < 256; ++byte) {
        GlyphOutput& glyph = terminal.glyphs[byte];
        glyph.canonical = std::uint8_t(byte);
        for (int earlier = 0; earlier < byte; ++earlier) {
            const GlyphOutput& other = terminal.glyphs[earlier];
            if (other.length == glyph.length && other.lineDrawing == glyph.lineDrawing &&
                std::memcmp(other.bytes, glyph.bytes, glyph.length) == 0) {
                glyph.canonical = std::uint8_t(earlier);
                break;
            }
        }
    }
}

// ---- Reading -----------------------------------------------------------------------------------

// A description whose table of extended names is damaged passes setupterm, and the
// first look-up of a name it does not have then reads through a wild pointer. A child
// process makes such look-ups first; its crash marks the description as damaged.
bool descriptionSearchable() {
    const pid_t child = fork();
    if (child < 0) return true; // cannot tell: go on
    if (child == 0) {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        tigetflag("Veltrano");
        tigetnum("Veltrano");
        tigetstr("Veltrano");
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return true;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// libtinfo writes some complaints about damaged entries to stderr itself; the game gives
// its own one line instead.
int setUpTerminalQuietly(const char* type, int& error) {
    const int savedStderr = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    errno = 0;
    const int result = setupterm(type, STDOUT_FILENO, &error);
    const int setupErrno = errno;
    if (savedStderr >= 0 && nowhere >= 0) dup2(savedStderr, STDERR_FILENO);
    if (savedStderr >= 0) close(savedStderr);
    if (nowhere >= 0) close(nowhere);
    errno = setupErrno;
    return result;
}

} // namespace

namespace {

DescriptionProblem prepareEverything(bool utf8, TerminalCapabilities& terminal) {
    if (!descriptionSearchable()) return DescriptionProblem::damaged;
    const char* cursorAddress = capability("cup");
    if (cursorAddress == nullptr) return DescriptionProblem::noCursorAddressing;
    prepareMotions(terminal, cursorAddress);
    if (terminal.cursorAddress[screenRows - 1][screenColumns - 1].length == 0)
        return DescriptionProblem::noCursorAddressing;
    prepareColours(terminal);
    prepareAttributes(terminal);
    prepareGlyphs(terminal, utf8);
    return DescriptionProblem::none;
}

} // namespace

DescriptionProblem readTerminalDescription(const char* type, bool utf8,
                                           TerminalCapabilities& terminal) {
    int error = 0;
    if (setUpTerminalQuietly(type, error) != 0) {
        if (errno == ENOMEM) return DescriptionProblem::outOfMemory;
        return error == -1 ? DescriptionProblem::noDatabase : DescriptionProblem::unknownType;
    }
    const DescriptionProblem problem = prepareEverything(utf8, terminal);
    // Everything needed is copied out: the description itself goes.
    del_curterm(cur_term);
    return problem;
}

const char* describeProblem(DescriptionProblem problem) {
    switch (problem) {
    case DescriptionProblem::noDatabase:
        return "no terminal descriptions were found (check TERMINFO)";
    case DescriptionProblem::unknownType:
        // Debian's own minimal set lacks many common emulators (alacritty, kitty, foot).
        return "this terminal type is not known (check TERM; Debian's package ncurses-term has "
               "more types)";
    case DescriptionProblem::damaged:
        return "the description of this terminal type is damaged (check TERM and TERMINFO)";
    case DescriptionProblem::outOfMemory: return "not enough memory to start";
    case DescriptionProblem::noCursorAddressing:
        return "this terminal cannot place the cursor (check TERM)";
    default: return "";
    }
}
