// Cursor motion: the cheapest of the terminal's motions to a cell, or the cells on the way
// overwritten where that costs less, and what each way costs.
#include "terminal/writer_parts.h"

namespace writer {

// ---- Cursor motion ---------------------------------------------------------------------

Place placeOf(const TerminalFront& front) {
    return Place{front.cursorKnown, front.cursorColumn, front.cursorRow, front.wrapAfterRow,
                 front.pen};
}

int costOf(const ShortSequence& sequence, int repeats) {
    return sequence.length == 0 ? 1 << 20 : sequence.length * repeats;
}

// The cheapest way along one row or column: a parameterised move, the one-step move
// repeated, or the absolute position.
void cheapestLine(const ShortSequence& steps, const ShortSequence& step, int distance,
                  const ShortSequence& absolute, const ShortSequence*& chosen, int& repeats,
                  int& cost) {
    chosen = nullptr;
    repeats = 0;
    cost = 0;
    if (distance == 0) return;
    cost = costOf(steps);
    chosen = &steps;
    if (costOf(step, distance) < cost) {
        chosen = &step;
        repeats = distance;
        cost = costOf(step, distance);
    }
    if (costOf(absolute) < cost) {
        chosen = &absolute;
        repeats = 0;
        cost = costOf(absolute);
    }
    if (repeats == 0) repeats = 1;
}

struct Route {
    const ShortSequence* parts[3] = {};
    int repeats[3] = {};
    int cost = 1 << 20;
};

Route cheapestRoute(const TerminalCapabilities& terminal, const Place& front, int x, int y) {
    Route best;
    best.parts[0] = &terminal.cursorAddress[y][x];
    best.repeats[0] = 1;
    best.cost = costOf(terminal.cursorAddress[y][x]);
    if (!front.cursorKnown) return best;
    const int dx = x - front.cursorColumn;
    const int dy = y - front.cursorRow;
    Route relative;
    int vertical = 0;
    if (dy > 0)
        cheapestLine(terminal.down[dy], terminal.down1, dy, terminal.row[y], relative.parts[0],
                     relative.repeats[0], vertical);
    else if (dy < 0)
        cheapestLine(terminal.up[-dy], terminal.up1, -dy, terminal.row[y], relative.parts[0],
                     relative.repeats[0], vertical);
    int horizontal = 0;
    if (dx > 0)
        cheapestLine(terminal.right[dx], terminal.right1, dx, terminal.column[x], relative.parts[1],
                     relative.repeats[1], horizontal);
    else if (dx < 0)
        cheapestLine(terminal.left[-dx], terminal.left1, -dx, terminal.column[x], relative.parts[1],
                     relative.repeats[1], horizontal);
    // From the row's start: a carriage return, then right.
    if (dx != 0 && terminal.carriageReturn.length > 0) {
        int fromStart = costOf(terminal.carriageReturn);
        const ShortSequence* onward = nullptr;
        int onwardRepeats = 0;
        if (x > 0) {
            int onwardCost = 0;
            cheapestLine(terminal.right[x], terminal.right1, x, terminal.column[x], onward,
                         onwardRepeats, onwardCost);
            fromStart += onwardCost;
        }
        if (fromStart < horizontal) {
            relative.parts[1] = &terminal.carriageReturn;
            relative.repeats[1] = 1;
            relative.parts[2] = onward;
            relative.repeats[2] = onwardRepeats;
            horizontal = fromStart;
        }
    }
    relative.cost = vertical + horizontal;
    return relative.cost < best.cost ? relative : best;
}

int routeCost(const TerminalCapabilities& terminal, const Place& from, int x, int y) {
    return cheapestRoute(terminal, from, x, y).cost;
}

// `thenCharacter`: a character is written next (which a wrap waiting to happen puts at the
// start of the next row).
void moveCursor(const TerminalCapabilities& terminal, TerminalFront& front, int x, int y,
                TerminalOutput& out, bool thenCharacter) {
    if (front.cursorKnown && front.cursorColumn == x && front.cursorRow == y) return;
    if (thenCharacter && !front.cursorKnown && front.wrapAfterRow >= 0 && x == 0 &&
        y == front.wrapAfterRow + 1) {
        front.cursorKnown = true;
        front.cursorColumn = 0;
        front.cursorRow = y;
        front.wrapAfterRow = -1;
        return;
    }
    if (!terminal.moveInStandout && front.pen.known && front.pen.flags != 0)
        resetPen(terminal, front.pen, out);
    const Route route = cheapestRoute(terminal, placeOf(front), x, y);
    for (int part = 0; part < 3; ++part)
        if (route.parts[part] != nullptr)
            for (int i = 0; i < route.repeats[part]; ++i)
                append(out, *route.parts[part]);
    front.cursorKnown = true;
    front.cursorColumn = x;
    front.cursorRow = y;
    front.wrapAfterRow = -1;
}

// After a character in column x: the cursor moves right, or at the last column wraps
// (am without xenl) or waits in a state no sequence should be reckoned from.
void advanceCursor(const TerminalCapabilities& terminal, TerminalFront& front) {
    if (front.cursorColumn < screenColumns - 1) {
        ++front.cursorColumn;
    } else if (terminal.autoMargins) {
        // Terminals (and those that claim to be others) differ in where the cursor is now;
        // only the next character is sure to land at the start of the next row.
        front.cursorKnown = false;
        front.wrapAfterRow = front.cursorRow;
    }
}

// What overwriting the unchanged cells from the cursor up to x costs with the pen as it
// is, or -1 when the pen would draw one of them wrong.
int gapCost(const TerminalCapabilities& terminal, const Place& front, const CellLook* looks,
            int rowStart, int x) {
    if (!front.cursorKnown || front.cursorRow * screenColumns != rowStart) return -1;
    int cost = 0;
    for (int column = front.cursorColumn; column < x; ++column) {
        const CellLook& look = looks[rowStart + column];
        if (!penDraws(terminal, front.pen, look)) return -1;
        cost += terminal.glyphs[look.glyph].length;
    }
    return cost;
}

void moveOrOverwrite(const TerminalCapabilities& terminal, TerminalFront& front, bool thenCharacter,
                     const CellLook* looks, int rowStart, int x, TerminalOutput& out) {
    if (front.cursorKnown && front.cursorRow * screenColumns == rowStart &&
        x > front.cursorColumn) {
        const Place place = placeOf(front);
        const int gap = gapCost(terminal, place, looks, rowStart, x);
        if (gap >= 0 && gap <= cheapestRoute(terminal, place, x, front.cursorRow).cost) {
            for (int column = front.cursorColumn; column < x; ++column) {
                const GlyphOutput& glyph = terminal.glyphs[looks[rowStart + column].glyph];
                appendBytes(out, glyph.bytes, glyph.length);
                front.shown[rowStart + column] = looks[rowStart + column];
            }
            front.cursorColumn = x;
            return;
        }
    }
    moveCursor(terminal, front, x, rowStart / screenColumns, out, thenCharacter);
}

} // namespace writer
