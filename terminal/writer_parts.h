// The terminal writer's own parts, shared by its two files: the writing of cells and
// motion (terminal_writer.cpp) and the order the changes go out in (terminal_order.cpp).
// Nothing outside the writer uses these.
#pragma once

#include "terminal/writer.h"

namespace writer {

// ---- Output, attributes and motion (terminal_writer.cpp) ---------------------------------

// Room a single cell can need at most: a motion, an attribute change, the line-drawing
// switch and the glyph, with a margin.
inline constexpr int cellRoom = 160;

bool roomFor(const TerminalOutput& out, int bytes);
void appendBytes(TerminalOutput& out, const char* bytes, int length);

// What pen changes cost, written here and thrown away.
extern TerminalOutput scratch;

// Whether what the pen draws is `look`: what does not show on it may be anything.
bool penDraws(const TerminalCapabilities& terminal, const Pen& pen, const CellLook& look);
// Sends what makes the pen draw `look`.
void setPen(const TerminalCapabilities& terminal, Pen& pen, const CellLook& look,
            TerminalOutput& out);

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
// Moves the cursor to x in the row starting at `rowStart`, overwriting the cells on the
// way where that is cheaper.
void moveOrOverwrite(const TerminalCapabilities& terminal, TerminalFront& front, bool thenCharacter,
                     const CellLook* looks, int rowStart, int x, TerminalOutput& out);

// Whether every cell of the row starting at `rowStart` looks as the front shows it: the
// quick way past the rows a screen leaves alone.
bool rowAsShown(const TerminalFront& front, const CellLook* looks, int rowStart);
// Whether a cell shown as `shown` needs no writing to show `look`.
bool sameLook(const TerminalCapabilities& terminal, const CellLook& shown, const CellLook& look);
// Writes the cells of row y from column `from` up to `to` that differ from what is shown,
// with the pen set for `spanPen`, which draws every one of them; an erased or repeated
// run may go on past `to`. False when the output filled up first.
bool writeSpan(const TerminalCapabilities& terminal, TerminalFront& front, const CellLook* looks,
               int y, int from, int to, const CellLook& spanPen, TerminalOutput& out);

// ---- The order of the changes (terminal_order.cpp) -----------------------------------------

// Cuts the cells that look other than the front shows them into pieces; `next` is what
// the console writes in next.
void findPieces(const TerminalCapabilities& terminal, const TerminalFront& front,
                const CellLook* looks, const CellLook& next);
// Writes the pieces found in the order that costs least, then puts the cursor at (x, y),
// 0-based. False when the output filled up first.
bool writeInCheapestOrder(const TerminalCapabilities& terminal, TerminalFront& front,
                          const CellLook* looks, const CellLook& next, int x, int y,
                          TerminalOutput& out);

} // namespace writer
