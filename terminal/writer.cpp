// The terminal writer: compares the cell buffer with what the terminal shows and sends the
// changes, cut into pieces and put in order (order.cpp), row span by row span (spans.cpp),
// with the cheapest cursor motions (motion.cpp) and attribute sequences (pen.cpp).
#include "terminal/writer.h"
#include "terminal/writer_parts.h"

#include <cstring>

namespace writer {

// ---- What changed ----------------------------------------------------------------------------

// What the front holds for a cell whose contents are not known: a look no cell has.
constexpr CellLook unknownLook = {0, unknownColour, unknownColour, 0xFF, 0};

// How many cells look other than the terminal shows them.
int changedCells(const TerminalCapabilities& terminal, const TerminalFront& front,
                 const CellLook* looks) {
    int changed = 0;
    for (int row = 0; row < screenCells; row += screenColumns) {
        if (rowAsShown(front, looks, row)) continue;
        for (int i = row; i < row + screenColumns; ++i)
            if (!sameLook(terminal, front.shown[i], looks[i])) ++changed;
    }
    return changed;
}

// Whether to start from a cleared screen: when the erase paints the most common blank
// and leaves far fewer cells to write than the changes would.
bool clearFirst(const TerminalCapabilities& terminal, const TerminalFront& front,
                const CellLook* looks, CellLook& blank) {
    if (terminal.clearScreen.length == 0) return false;
    if (!terminal.backColourErase || terminal.palette == Palette::monochrome)
        return !front.shownValid;
    const int changed = front.shownValid ? changedCells(terminal, front, looks) : screenCells;
    if (changed < 200) return false;
    int blanks[8] = {};
    for (int i = 0; i < screenCells; ++i)
        if (terminal.glyphs[looks[i].glyph].blank && looks[i].background < 8)
            ++blanks[looks[i].background];
    int background = 0;
    for (int b = 1; b < 8; ++b)
        if (blanks[b] > blanks[background]) background = b;
    int afterClear = 0;
    for (int i = 0; i < screenCells; ++i)
        if (!erasedLooksLike(terminal, looks[i], std::uint8_t(background))) ++afterClear;
    if (front.shownValid && afterClear * 2 > changed) return false;
    blank = erasedLook(terminal, std::uint8_t(background));
    return true;
}

// The looks of the cells last written, and the cells they are the looks of: a key's echo
// looks at one cell again, not all of them. A new front (a terminal taken over, perhaps
// another description) looks at every cell again.
CellLook screenLooks[screenCells];
ScreenCell lookedCells[screenCells];
bool looksKnown = false;

void updateLooks(const TerminalCapabilities& terminal, const TerminalFront& front,
                 const ScreenCell* cells) {
    if (!front.shownValid) looksKnown = false;
    for (int i = 0; i < screenCells; ++i)
        if (!looksKnown || cells[i].character != lookedCells[i].character ||
            cells[i].attribute != lookedCells[i].attribute) {
            screenLooks[i] = cellLook(terminal, cells[i]);
            lookedCells[i] = cells[i];
        }
    looksKnown = true;
}

// ---- The changes, in the cheapest order ----------------------------------------------------

// Writes the changed cells piece by piece in the given order, then puts the cursor at
// (x, y), 0-based. False when the output filled up first.
bool writeChanges(Order order, const TerminalCapabilities& terminal, TerminalFront& front,
                  const CellLook* looks, const CellLook& next, int x, int y, TerminalOutput& out) {
    order = beginOrder(order, terminal, front, looks, next, x, y);
    Piece piece;
    while (takePiece(order, terminal, front, looks, y, piece))
        if (!writeSpan(terminal, front, looks, piece.start / screenColumns,
                       piece.start % screenColumns, (piece.end - 1) % screenColumns + 1, piece.pen,
                       out))
            return false;
    if (!roomFor(out, cellRoom)) return false;
    moveOrOverwrite(terminal, front, false, looks, y * screenColumns, x, out);
    return true;
}

// The trials of the orders: the cheapest so far and the one being tried, each a front
// and its output.
TerminalFront trialFront[2];
TerminalOutput trialOutput[2];

// Writes the pieces found in the order that costs least, then puts the cursor at (x, y),
// 0-based. Each order is tried on a copy of the front, the character after the changes
// counted too, and the cheapest copy is taken with its output; where no trial's output
// fits, the cheapest order goes out for real. False when the output filled up first.
bool writeInCheapestOrder(const TerminalCapabilities& terminal, TerminalFront& front,
                          const CellLook* looks, const CellLook& next, int x, int y,
                          TerminalOutput& out) {
    // A single piece goes out the same in every order (an echoed key, most often).
    if (piecesFound() <= 1)
        return writeChanges(Order::reading, terminal, front, looks, next, x, y, out);
    int best = -1; // the trial kept
    int bestLength = 0;
    Order bestOrder = Order::reading;
    for (Order order : orders) {
        const int slot = best == 0 ? 1 : 0;
        trialFront[slot] = front;
        trialOutput[slot].length = 0;
        if (!writeChanges(order, terminal, trialFront[slot], looks, next, x, y, trialOutput[slot]))
            continue;
        // What the next character would cost counts as well.
        const int length = trialOutput[slot].length + penCost(terminal, trialFront[slot].pen, next);
        if (best < 0 || length < bestLength) {
            best = slot;
            bestLength = length;
            bestOrder = order;
        }
    }
    if (best >= 0 && roomFor(out, trialOutput[best].length)) {
        appendBytes(out, trialOutput[best].bytes, trialOutput[best].length);
        front = trialFront[best];
        return true;
    }
    return writeChanges(bestOrder, terminal, front, looks, next, x, y, out);
}

} // namespace writer

using namespace writer;

// ---- Screens ---------------------------------------------------------------------------------

bool writeScreen(const TerminalCapabilities& terminal, TerminalFront& front,
                 const ScreenCell* cells, int cursorX, int cursorY, TextAttribute nextAttribute,
                 TerminalOutput& out) {
    updateLooks(terminal, front, cells);
    CellLook blank;
    if (roomFor(out, cellRoom * 4) && clearFirst(terminal, front, screenLooks, blank)) {
        resetPen(terminal, front.pen, out);
        if (terminal.backColourErase) setErasePen(terminal, front.pen, blank.background, out);
        append(out, terminal.clearScreen);
        // Without bce a cleared cell has the terminal's own background, which no colour
        // cell has; without colours it is a plain blank.
        const bool colour = terminal.palette != Palette::monochrome;
        const CellLook cleared = !colour                    ? erasedLook(terminal, anyColour)
                                 : terminal.backColourErase ? blank
                                                            : unknownLook;
        for (CellLook& shown : front.shown)
            shown = cleared;
        front.shownValid = true;
        front.cursorKnown = true;
        front.cursorColumn = front.cursorRow = 0;
    } else if (!front.shownValid) {
        for (CellLook& shown : front.shown)
            shown = unknownLook;
        front.shownValid = true;
    }
    // Cells already written are unchanged now: a call after a full output skips them.
    const CellLook next = cellLook(terminal, ScreenCell{'A', nextAttribute});
    findPieces(terminal, front, screenLooks, next);
    if (!writeInCheapestOrder(terminal, front, screenLooks, next, cursorX - 1, cursorY - 1, out))
        return false;
    if (!front.cursorVisible || !front.cursorVisibilityKnown) {
        append(out, terminal.showCursor);
        front.cursorVisible = true;
        front.cursorVisibilityKnown = true;
    }
    return true;
}

void writeNotice(const TerminalCapabilities& terminal, TerminalFront& front,
                 const char* const* lines, int lineCount, int columns, int rows,
                 TerminalOutput& out) {
    front.pen.known = false;
    resetPen(terminal, front.pen, out);
    append(out, terminal.clearScreen);
    for (int i = 0; i < lineCount && i < rows && i < screenRows; ++i) {
        append(out, terminal.cursorAddress[i][0]);
        int length = static_cast<int>(std::strlen(lines[i]));
        if (length > columns) length = columns;
        if (length > screenColumns) length = screenColumns;
        appendBytes(out, lines[i], length);
    }
    append(out, terminal.cursorAddress[0][0]);
    append(out, terminal.hideCursor);
    front.cursorVisible = false;
    front.cursorVisibilityKnown = terminal.hideCursor.length > 0;
    front.shownValid = false;
    front.cursorKnown = false;
    front.wrapAfterRow = -1;
}

void writeTakeOver(const TerminalCapabilities& terminal, TerminalFront& front,
                   TerminalOutput& out) {
    append(out, terminal.enterScreen);
    append(out, terminal.enableLineDrawing);
    front = TerminalFront{};
}

void writeHandBack(const TerminalCapabilities& terminal, TerminalFront& front,
                   TerminalOutput& out) {
    front.pen.known = false;
    resetPen(terminal, front.pen, out);
    // A terminal without an alternate screen (the Linux console) cannot give the shell's
    // screen back: the game's goes, cleared in the terminal's own colours, not left under
    // the prompt, still blinking.
    if (terminal.enterScreen.length == 0 || terminal.leaveScreen.length == 0)
        append(out, terminal.clearScreen);
    append(out, terminal.showCursor);
    append(out, terminal.leaveScreen);
    front = TerminalFront{};
}

void writeBell(const TerminalCapabilities& terminal, TerminalOutput& out) {
    if (roomFor(out, terminal.bell.length)) append(out, terminal.bell);
}
