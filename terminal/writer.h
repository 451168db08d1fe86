// The terminal writer: keeps what the terminal shows (a front copy of the cells, the
// attributes in force, the cursor) and sends only what changed, in the terminal's own
// sequences, prepared from its terminfo description before the first screen.
#pragma once

#include "console/screen_types.h"

#include <cstdint>

// ---- The terminal's sequences ---------------------------------------------------------

// One prepared sequence (terminfo padding removed); length 0 when the terminal has none.
template <int capacity> struct TerminalBytes {
    std::uint8_t length = 0;
    char bytes[capacity - 1] = {};
};
using ShortSequence = TerminalBytes<16>;
using Sequence = TerminalBytes<40>;

// How PC colours are shown: the nearest of 256 colours, the 16 or 8 ANSI colours (bright
// foregrounds as bold), or no colour at all (bright as bold, dark grey as dim, any
// background as reverse video).
enum class Palette : std::uint8_t { xterm256, ansi16, ansi8, monochrome };

// The attributes the writer sets, as bits.
enum AttributeFlag : std::uint8_t {
    attributeBold = 1,
    attributeDim = 2,
    attributeBlink = 4,
    attributeReverse = 8,
};
inline constexpr int attributeCombinations = 16;

// How one code page 437 byte goes out: its bytes, and whether through the line-drawing set.
struct GlyphOutput {
    std::uint8_t length = 1;
    char bytes[4] = {' '};
    bool lineDrawing = false;
    bool blank = true;           // shows nothing but its background
    std::uint8_t canonical = 32; // the lowest byte that goes out the same way
};

// The xterm-256 colours nearest to the VGA palette, in PC order.
inline constexpr std::uint8_t vgaIn256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                              240, 63, 83, 87, 203, 207, 227, 231};

struct TerminalCapabilities {
    Palette palette = Palette::monochrome;
    bool autoMargins = false;     // am: writing the last column moves to the next row
    bool eatsNewline = false;     // xenl: ... or waits there until the next character
    bool backColourErase = false; // bce: erased cells take the current background
    bool moveInStandout = false;  // msgr: the cursor may move with attributes on
    // SGR 22, 25 and 27 turn bold and dim, blink and reverse off one at a time; otherwise
    // only a reset does.
    bool attributesOffOneByOne = false;
    std::uint8_t attributesAvailable = 0; // AttributeFlag bits the terminal can show

    ShortSequence cursorAddress[screenRows][screenColumns]; // cup
    ShortSequence column[screenColumns];                    // hpa
    ShortSequence row[screenRows];                          // vpa
    ShortSequence right[screenColumns];                     // cuf
    ShortSequence left[screenColumns];                      // cub
    ShortSequence up[screenRows];                           // cuu
    ShortSequence down[screenRows];                         // cud
    ShortSequence eraseCharacters[screenColumns + 1];       // ech
    ShortSequence repeatTail[screenColumns + 1];            // rep, after the character itself
    ShortSequence right1, left1, up1, down1, carriageReturn;
    ShortSequence foreground[16], background[8]; // setaf, setab by PC colour
    ShortSequence bold, dim, blink, reverse;
    Sequence attributes[attributeCombinations][2];      // sgr, by flags and line drawing
    Sequence reset;                                     // sgr0
    ShortSequence lineDrawingOn, lineDrawingOff;        // smacs, rmacs
    ShortSequence autoMarginsOff, autoMarginsOn;        // rmam, smam
    ShortSequence insertCharacter, insertOn, insertOff; // ich1, smir, rmir
    Sequence enterScreen, leaveScreen;                  // smcup, rmcup
    Sequence enableLineDrawing;                         // enacs
    ShortSequence clearScreen, eraseLine;               // clear, el
    ShortSequence hideCursor, showCursor;               // civis, cnorm
    ShortSequence bell;

    GlyphOutput glyphs[256];
};

// ---- What the terminal shows -------------------------------------------------------------

// A cell as the terminal shows it: its glyph (canonical byte), the colours sent for it
// (an index into the foreground and background tables, or anyColour where it does not
// show), the attributes it needs and those that do not show on it (whatever the pen has).
struct CellLook {
    std::uint8_t glyph = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    std::uint8_t flags = 0;
    std::uint8_t unseen = 0;
    friend constexpr bool operator==(const CellLook&, const CellLook&) = default;
};
inline constexpr std::uint8_t anyColour = 0xFF;
inline constexpr std::uint8_t unknownColour = 0xFE; // the terminal's own, or not known

// The attributes in force on the terminal.
struct Pen {
    bool known = false;
    std::uint8_t foreground = unknownColour;
    std::uint8_t background = unknownColour;
    std::uint8_t flags = 0;
    bool lineDrawing = false;
};

struct TerminalFront {
    CellLook shown[screenCells];
    bool shownValid = false; // false: the terminal's cells are not known
    Pen pen;
    bool cursorKnown = false;
    int cursorColumn = 0; // 0-based
    int cursorRow = 0;
    // The row whose last column was just written while the cursor is not known: the
    // next character there goes to the start of the row after it.
    int wrapAfterRow = -1;
    bool cursorVisible = true;
    bool cursorVisibilityKnown = false;
};

// Bytes on their way to the terminal. The device empties it; the writer only appends.
struct TerminalOutput {
    static constexpr int capacity = 32768;
    char bytes[capacity];
    int length = 0;
};

CellLook cellLook(const TerminalCapabilities& terminal, ScreenCell cell);
// What of `look` shows on a glyph drawn as `glyph`: a blank shows its background alone
// (and reverse video, without colours), any other glyph everything.
CellLook visiblePart(const GlyphOutput& glyph, CellLook look);
// Whether the bytes are one plain ECMA-48 attribute sequence (ESC [ digits and ; m),
// which the writer merges with others into one.
bool isPlainAttributeSequence(const char* bytes, int length);

// Appends what brings the terminal from `front` to `cells`, the cursor at the 1-based
// (cursorX, cursorY) and shown, leaving the attributes for `nextAttribute` (what the
// console writes in next) where that costs nothing. Returns false when the output
// filled up first: empty it and call again for the rest.
bool writeScreen(const TerminalCapabilities& terminal, TerminalFront& front,
                 const ScreenCell* cells, int cursorX, int cursorY, TextAttribute nextAttribute,
                 TerminalOutput& out);

// The notice that stands in for the screen on a terminal too small for it: the lines in
// the terminal's own colours from its top-left corner, cut to its width, cursor hidden.
void writeNotice(const TerminalCapabilities& terminal, TerminalFront& front,
                 const char* const* lines, int lineCount, int columns, int rows,
                 TerminalOutput& out);

// Taking the terminal over (the alternate screen, the line-drawing set) and handing it
// back (attributes reset, cursor shown, alternate screen left, or without one the screen
// cleared). Both forget the front.
void writeTakeOver(const TerminalCapabilities& terminal, TerminalFront& front, TerminalOutput& out);
void writeHandBack(const TerminalCapabilities& terminal, TerminalFront& front, TerminalOutput& out);
void writeBell(const TerminalCapabilities& terminal, TerminalOutput& out);
