// The terminal writer's own parts. Calls run one way: the writer (writer.cpp) calls the
// order and the spans, which each call only cursor motion and the pen; motion calls the
// pen; nothing calls back up. Nothing outside the writer uses these.
#pragma once

#include "terminal/writer.h"

#include <cstring>

namespace writer {

// ---- Output --------------------------------------------------------------------------------

// Room a single cell can need at most: a motion, an attribute change, the line-drawing
// switch and the glyph, with a margin.
inline constexpr int cellRoom = 160;

inline bool roomFor(const TerminalOutput& out, int bytes) {
    return out.length + bytes <= TerminalOutput::capacity;
}

inline void appendBytes(TerminalOutput& out, const char* bytes, int length) {
    std::memcpy(out.bytes + out.length, bytes, static_cast<std::size_t>(length));
    out.length += length;
}

template <int n> void append(TerminalOutput& out, const TerminalBytes<n>& sequence) {
    std::memcpy(out.bytes + out.length, sequence.bytes, sequence.length);
    out.length += sequence.length;
}

// ---- The pen and the looks of cells (pen.cpp) ------------------------------------------------

// What pen changes cost, written here and thrown away.
extern TerminalOutput scratch;

// Whether what the pen draws is `look`: what does not show on it may be anything.
bool penDraws(const TerminalCapabilities& terminal, const Pen& pen, const CellLook& look);
// Sends what makes the pen draw `look`.
void setPen(const TerminalCapabilities& terminal, Pen& pen, const CellLook& look,
            TerminalOutput& out);
// Back to the terminal's own attributes and colours.
void resetPen(const TerminalCapabilities& terminal, Pen& pen, TerminalOutput& out);
// Sets the background for an erase, leaving the rest of the pen as it is.
void setErasePen(const TerminalCapabilities& terminal, Pen& pen, std::uint8_t background,
                 TerminalOutput& out);
// What the pen change for `look` costs from the pen as it is.
int penCost(const TerminalCapabilities& terminal, const Pen& pen, const CellLook& look);

// An erased cell: a blank in its background, as any blank of that background looks.
CellLook erasedLook(const TerminalCapabilities& terminal, std::uint8_t background);
// Whether a cell shown as `shown` needs no writing to show `look`.
bool sameLook(const TerminalCapabilities& terminal, const CellLook& shown, const CellLook& look);
// A blank cell the erase sequences can stand for: a blank in that background.
bool erasedLooksLike(const TerminalCapabilities& terminal, const CellLook& look,
                     std::uint8_t background);
// Whether every cell of the row starting at `rowStart` looks as the front shows it: the
// quick way past the rows a screen leaves alone.
bool rowAsShown(const TerminalFront& front, const CellLook* looks, int rowStart);

// ---- Cursor motion and its costs (motion.cpp) ----------------------------------------------

// Where the writer stands: the cursor, where it is known, and the pen. The order of the
// changes is planned on places that are not (yet) the front's.
struct Place {
    bool cursorKnown = false;
    int cursorColumn = 0;
    int cursorRow = 0;
    int wrapAfterRow = -1;
    Pen pen;
};
Place placeOf(const TerminalFront& front);

// What a sequence costs, repeated; a sequence the terminal lacks costs too much.
int costOf(const ShortSequence& sequence, int repeats = 1);
// What the cheapest cursor motion from `from` to cell x of row y costs.
int routeCost(const TerminalCapabilities& terminal, const Place& from, int x, int y);
// What overwriting the unchanged cells from the cursor up to x costs with the pen as it
// is, or -1 when the pen would draw one of them wrong.
int gapCost(const TerminalCapabilities& terminal, const Place& front, const CellLook* looks,
            int rowStart, int x);

// Moves the cursor to (x, y) by the cheapest motion. `thenCharacter`: a character is
// written next (which a wrap waiting to happen puts at the start of the next row).
void moveCursor(const TerminalCapabilities& terminal, TerminalFront& front, int x, int y,
                TerminalOutput& out, bool thenCharacter = false);
// Moves the cursor to x in the row starting at `rowStart`, overwriting the cells on the
// way where that is cheaper.
void moveOrOverwrite(const TerminalCapabilities& terminal, TerminalFront& front, bool thenCharacter,
                     const CellLook* looks, int rowStart, int x, TerminalOutput& out);
// After a character: where the cursor is now, as far as it is known.
void advanceCursor(const TerminalCapabilities& terminal, TerminalFront& front);

// ---- Spans (spans.cpp) -----------------------------------------------------------------------

// Writes the cells of row y from column `from` up to `to` that differ from what is shown,
// with the pen set for `spanPen`, which draws every one of them; an erased or repeated
// run may go on past `to`. False when the output filled up first.
bool writeSpan(const TerminalCapabilities& terminal, TerminalFront& front, const CellLook* looks,
               int y, int from, int to, const CellLook& spanPen, TerminalOutput& out);

// ---- The order of the changes (order.cpp) --------------------------------------------------

// A run of changed cells in a row that one pen draws.
struct Piece {
    std::int16_t start; // cell index
    std::int16_t end;   // one past the last cell, in the same row
    bool last;          // drawn in the colour the console writes in next
    bool done;
    CellLook pen; // what the pen must draw for every cell of the piece
};

// The orders the pieces may go out in; each screen takes whichever costs least.
enum class Order : std::uint8_t {
    planned,  // reckoned piece to piece: every order weighed, or runs moved
    cheapest, // the piece whose pen change and motion together cost least
    reading,  // top to bottom, the cursor's row last, so its changes end near the cursor
};
inline constexpr Order orders[] = {Order::planned, Order::cheapest, Order::reading};

// Cuts the cells that look other than the front shows them into pieces; `next` is what
// the console writes in next.
void findPieces(const TerminalCapabilities& terminal, const TerminalFront& front,
                const CellLook* looks, const CellLook& next);
int piecesFound();
// Starts handing out the pieces found, all of them again, in `order`, the cursor to go to
// (x, y) after the last; returns the order they go out in (another where there are too
// many pieces for `order`).
Order beginOrder(Order order, const TerminalCapabilities& terminal, const TerminalFront& front,
                 const CellLook* looks, const CellLook& next, int x, int y);
// The next piece to write, its cells that `front` already shows passed over; false when
// none is left. `cursorRow` is where the cursor goes after the last.
bool takePiece(Order order, const TerminalCapabilities& terminal, const TerminalFront& front,
               const CellLook* looks, int cursorRow, Piece& piece);

} // namespace writer
