// A model of an 80 x 25 xterm-256color screen, fed the bytes a program sends to its
// terminal: what each cell shows, where the cursor stands, and which sequences the
// model did not know. The benchmark driver reads the game's screen through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace bench {

inline constexpr int modelRows = 25;
inline constexpr int modelColumns = 80;
inline constexpr int modelCells = modelRows * modelColumns;

// The terminal's own colours, as opposed to one of the 256 palette entries.
inline constexpr int defaultColour = -1;

enum StyleFlag : std::uint8_t {
    styleBold = 1,
    styleDim = 2,
    styleItalic = 4,
    styleUnderline = 8,
    styleBlink = 16,
    styleReverse = 32,
    styleInvisible = 64,
};

struct Style {
    std::int16_t foreground = defaultColour;
    std::int16_t background = defaultColour;
    std::uint8_t flags = 0;
};

struct Cell {
    char32_t glyph = U' ';
    Style style;
};

// What a cell looks like, as one number: two cells with the same look give the same
// number. A blank shows only its background, so its foreground and blink do not count.
std::uint64_t visibleLook(const Cell& cell);
// The bytes of the glyph in UTF-8.
int utf8Length(char32_t glyph);
void appendUtf8(std::string& out, char32_t glyph);

// What the bytes sent were for.
enum class ByteKind { glyphs, attributes, cursorMotion, editing, other, count };
inline constexpr const char* byteKindNames[] = {"glyphs", "colours and attributes", "cursor motion",
                                                "erasing, inserting, deleting", "other"};

// How the modelled terminal differs from an xterm: tmux-256color, screen and vt100 have
// no bce (an erased cell takes the terminal's own colours, not those in force), and a terminal
// without xenl wraps (and at the bottom scrolls) as soon as its last column is written.
struct ModelOptions {
    bool backColourErase = true;
    bool eatsNewline = true;
};

class TerminalModel {
  public:
    explicit TerminalModel(ModelOptions options = {});

    void feed(const std::uint8_t* bytes, std::size_t count);

    // 0-based column and row.
    const Cell& cell(int column, int row) const { return screen()[row * modelColumns + column]; }
    const Cell* cells() const { return screen(); }
    // The row's glyphs in UTF-8, trailing blanks kept.
    std::string rowText(int row) const;
    // 0-based; the column is 80 only in the moment after the last column was written.
    int cursorColumn() const { return cursorX; }
    int cursorRow() const { return cursorY; }
    bool onAlternateScreen() const { return alternate; }
    // Escape sequences the model ignored or did not know, with how often each came.
    const std::map<std::string, int>& unknownSequences() const { return unknown; }
    std::uint64_t bytesOf(ByteKind kind) const { return tally[static_cast<int>(kind)]; }

    // Marks the end of one update. The colour and attribute sequences that open the next
    // update and only bring back the style this one last drew in count as redundant:
    // a writer that left the attributes alone between updates would not send them.
    void markWait();
    std::uint64_t redundantAttributeBytes() const { return redundant; }

  private:
    enum class Parse { ground, escape, escapeCharset, csi, stringSequence, stringEscape };

    Cell* screen() { return buffers[alternate ? 1 : 0]; }
    const Cell* screen() const { return buffers[alternate ? 1 : 0]; }
    Cell blankCell() const;

    void byte(std::uint8_t b);
    void control(std::uint8_t b);
    void escapeFinal(std::uint8_t b);
    void csiFinal(std::uint8_t b);
    void print(char32_t glyph);
    void selectGraphicRendition();
    void setMode(bool on);
    void note(const std::string& sequence);
    void drawWith(const Style& used);
    void count(ByteKind kind, int bytes) { tally[static_cast<int>(kind)] += std::uint64_t(bytes); }
    void endSequence(ByteKind kind);
    static ByteKind csiKind(std::uint8_t final);

    void lineFeed();
    void reverseIndex();
    void scrollUp(int count);
    void scrollDown(int count);
    void eraseCells(int row, int from, int to); // columns from..to-1
    void clampCursor();
    int param(int index, int fallback) const;

    ModelOptions options;
    Cell buffers[2][modelCells];
    bool alternate = false;
    int cursorX = 0;
    int cursorY = 0;
    bool wrapPending = false;
    int savedX = 0;
    int savedY = 0;
    Style savedStyle;
    Style style;
    int scrollTop = 0;
    int scrollBottom = modelRows - 1;
    bool autowrap = true;
    bool insertMode = false;
    bool graphicsG0 = false;
    bool graphicsG1 = false;
    bool shiftedOut = false;
    char32_t lastPrinted = U' ';

    Parse state = Parse::ground;
    int sequenceBytes = 0;
    std::string sequence; // the escape sequence being read, for the notes
    int params[16] = {};
    bool paramGiven[16] = {};
    int paramCount = 0;
    char privateMarker = 0;
    char intermediate = 0;
    char charsetSlot = 0;
    char32_t utf8Code = 0;
    int utf8Remaining = 0;

    std::map<std::string, int> unknown;
    std::uint64_t tally[static_cast<int>(ByteKind::count)] = {};
    Style lastDrawnStyle;
    Style styleAtWait;
    bool openingUpdate = false;
    std::uint64_t openingAttributeBytes = 0;
    std::uint64_t redundant = 0;
};

} // namespace bench
