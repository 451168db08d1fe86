// The terminal writer: compares the cell buffer with what the terminal shows and sends
// the changes (in the order terminal_order.cpp picks) by the cheapest of the terminal's
// cursor motions, erasing and repeating sequences, one attribute sequence for each change.
#include "terminal/writer.h"
#include "terminal/writer_parts.h"

#include <cstring>

namespace writer {

// ---- Output ----------------------------------------------------------------------------

template <int n> void append(TerminalOutput& out, const TerminalBytes<n>& sequence) {
    std::memcpy(out.bytes + out.length, sequence.bytes, sequence.length);
    out.length += sequence.length;
}

void appendBytes(TerminalOutput& out, const char* bytes, int length) {
    std::memcpy(out.bytes + out.length, bytes, static_cast<std::size_t>(length));
    out.length += length;
}

bool roomFor(const TerminalOutput& out, int bytes) {
    return out.length + bytes <= TerminalOutput::capacity;
}

// ---- Attributes --------------------------------------------------------------------------

// The parameters of a plain ECMA-48 attribute sequence (ESC [ digits and ; m), so that
// several can go out as one; null when the sequence is anything else.
const char* sgrParameters(const char* bytes, int length, int& parameterLength) {
    if (length < 3 || bytes[0] != '\x1b' || bytes[1] != '[' || bytes[length - 1] != 'm')
        return nullptr;
    for (int i = 2; i < length - 1; ++i)
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != ';') return nullptr;
    parameterLength = length - 3;
    return bytes + 2;
}

// Collects the parts of one change of attributes and sends the plain ones as one sequence.
struct AttributeChange {
    char parameters[96];
    int length = 0;
    bool any = false;

    void add(const char* bytes, int count) {
        if (any) parameters[length++] = ';';
        std::memcpy(parameters + length, bytes, static_cast<std::size_t>(count));
        length += count;
        any = true;
    }
    template <int n> void add(TerminalOutput& out, const TerminalBytes<n>& sequence) {
        int count = 0;
        const char* plain = sgrParameters(sequence.bytes, sequence.length, count);
        if (plain == nullptr)
            append(out, sequence);
        else if (count > 0)
            add(plain, count);
        else
            add("0", 1);
    }
    void send(TerminalOutput& out) {
        if (!any) return;
        appendBytes(out, "\x1b[", 2);
        appendBytes(out, parameters, length);
        appendBytes(out, "m", 1);
    }
};

const ShortSequence& flagSequence(const TerminalCapabilities& terminal, std::uint8_t flag) {
    switch (flag) {
    case attributeBold: return terminal.bold;
    case attributeDim: return terminal.dim;
    case attributeBlink: return terminal.blink;
    default: return terminal.reverse;
    }
}

// Whether what the pen draws is `look`: what does not show on it may be anything.
bool penDraws(const TerminalCapabilities& terminal, const Pen& pen, const CellLook& look) {
    if (!pen.known) return false;
    const GlyphOutput& glyph = terminal.glyphs[look.glyph];
    if (pen.lineDrawing != glyph.lineDrawing) return false;
    if (look.foreground != anyColour && pen.foreground != look.foreground) return false;
    if (look.background != anyColour && pen.background != look.background) return false;
    return (pen.flags & ~look.unseen) == look.flags;
}

// Sends what makes the pen draw `look`.
void setPen(const TerminalCapabilities& terminal, Pen& pen, const CellLook& look,
            TerminalOutput& out) {
    if (penDraws(terminal, pen, look)) return;
    const GlyphOutput& glyph = terminal.glyphs[look.glyph];
    // Attributes that do not show stay as they are, which costs nothing.
    std::uint8_t flags = look.flags;
    if (pen.known) flags |= std::uint8_t(pen.flags & look.unseen);
    AttributeChange change;
    std::uint8_t turnOff = pen.known ? std::uint8_t(pen.flags & ~flags) : 0xFF;
    if (!pen.known || (turnOff != 0 && !terminal.attributesOffOneByOne)) {
        // From a clean start: the reset, or the one sequence that sets every attribute.
        flags = look.flags;
        const Sequence& absolute = terminal.attributes[flags][glyph.lineDrawing ? 1 : 0];
        if (absolute.length > 0) {
            change.add(out, absolute);
            pen.flags = flags;
            pen.lineDrawing = glyph.lineDrawing;
        } else {
            change.add(out, terminal.reset);
            pen.flags = 0;
            pen.lineDrawing = false;
        }
        pen.known = true;
        pen.foreground = pen.background = unknownColour;
        turnOff = 0;
    }
    if (turnOff != 0) {
        if ((turnOff & (attributeBold | attributeDim)) != 0) {
            change.add("22", 2);
            pen.flags &= std::uint8_t(~(attributeBold | attributeDim));
        }
        if ((turnOff & attributeBlink) != 0) change.add("25", 2);
        if ((turnOff & attributeReverse) != 0) change.add("27", 2);
        pen.flags &= std::uint8_t(~turnOff);
    }
    for (std::uint8_t flag = 1; flag < attributeCombinations; flag = std::uint8_t(flag << 1))
        if ((flags & flag) != 0 && (pen.flags & flag) == 0)
            change.add(out, flagSequence(terminal, flag));
    pen.flags = flags;
    if (look.foreground != anyColour && pen.foreground != look.foreground) {
        change.add(out, terminal.foreground[look.foreground]);
        pen.foreground = look.foreground;
    }
    if (look.background != anyColour && pen.background != look.background) {
        change.add(out, terminal.background[look.background]);
        pen.background = look.background;
    }
    change.send(out);
    if (pen.lineDrawing != glyph.lineDrawing) {
        append(out, glyph.lineDrawing ? terminal.lineDrawingOn : terminal.lineDrawingOff);
        pen.lineDrawing = glyph.lineDrawing;
    }
}

// Back to the terminal's own attributes and colours.
void resetPen(const TerminalCapabilities& terminal, Pen& pen, TerminalOutput& out) {
    if (pen.known && pen.flags == 0 && !pen.lineDrawing && pen.foreground == unknownColour &&
        pen.background == unknownColour)
        return;
    append(out, terminal.reset);
    pen = Pen{true, unknownColour, unknownColour, 0, false};
}

// ---- Cursor motion ---------------------------------------------------------------------

Place placeOf(const TerminalFront& front) {
    return Place{front.cursorKnown, front.cursorColumn, front.cursorRow, front.wrapAfterRow,
                 front.pen};
}

// A motion as the sequences that make it: up to two parts, the second repeated.
struct Motion {
    const ShortSequence* first = nullptr;
    const ShortSequence* second = nullptr;
    int repeats = 0; // of a one-step motion in `second`, when first is null or after it
    int cost = 1 << 20;
};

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
                TerminalOutput& out, bool thenCharacter = false) {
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

// ---- Cells ---------------------------------------------------------------------------------

bool isLastCell(int x, int y) {
    return x == screenColumns - 1 && y == screenRows - 1;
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

void putGlyph(const TerminalCapabilities& terminal, TerminalFront& front, const CellLook& look,
              TerminalOutput& out) {
    setPen(terminal, front.pen, look, out);
    const GlyphOutput& glyph = terminal.glyphs[look.glyph];
    appendBytes(out, glyph.bytes, glyph.length);
}

// The bottom-right cell of a terminal that would scroll after it: with the margins
// off, or written one to the left and pushed into place by an inserted character.
void writeLastCell(const TerminalCapabilities& terminal, TerminalFront& front,
                   const CellLook* looks, TerminalOutput& out) {
    const int last = screenCells - 1;
    if (terminal.autoMarginsOff.length > 0 && terminal.autoMarginsOn.length > 0) {
        moveCursor(terminal, front, screenColumns - 1, screenRows - 1, out);
        append(out, terminal.autoMarginsOff);
        putGlyph(terminal, front, looks[last], out);
        append(out, terminal.autoMarginsOn);
        front.cursorKnown = false;
        front.wrapAfterRow = -1;
    } else if (terminal.insertCharacter.length > 0 ||
               (terminal.insertOn.length > 0 && terminal.insertOff.length > 0)) {
        moveCursor(terminal, front, screenColumns - 2, screenRows - 1, out);
        putGlyph(terminal, front, looks[last], out);
        front.cursorKnown = false;
        front.wrapAfterRow = -1;
        moveCursor(terminal, front, screenColumns - 2, screenRows - 1, out);
        if (terminal.insertCharacter.length > 0) {
            append(out, terminal.insertCharacter);
            putGlyph(terminal, front, looks[last - 1], out);
        } else {
            append(out, terminal.insertOn);
            putGlyph(terminal, front, looks[last - 1], out);
            append(out, terminal.insertOff);
        }
        front.shown[last - 1] = looks[last - 1];
        front.cursorKnown = false;
        front.wrapAfterRow = -1;
    }
    // Otherwise the cell cannot be written without scrolling: it stays as it was.
    front.shown[last] = looks[last];
}

// What the front holds for a cell whose contents are not known: a look no cell has.
constexpr CellLook unknownLook = {0, unknownColour, unknownColour, 0xFF, 0};

// An erased cell: a blank in its background, as any blank of that background looks.
CellLook erasedLook(const TerminalCapabilities& terminal, std::uint8_t background) {
    const std::uint8_t space = terminal.glyphs[std::uint8_t(' ')].canonical;
    return visiblePart(terminal.glyphs[space], terminal.palette,
                       CellLook{space, anyColour, background, 0, 0});
}

// Whether a cell shown as `shown` needs no writing to show `look`.
bool sameLook(const TerminalCapabilities&, const CellLook& shown, const CellLook& look) {
    return shown == look;
}

// A blank cell the erase sequences can stand for: a blank in that background.
bool erasedLooksLike(const TerminalCapabilities& terminal, const CellLook& look,
                     std::uint8_t background) {
    return terminal.glyphs[look.glyph].blank && look.background == background &&
           terminal.palette != Palette::monochrome;
}

// Sets the background for an erase, leaving the rest of the pen as it is.
void setErasePen(const TerminalCapabilities& terminal, Pen& pen, std::uint8_t background,
                 TerminalOutput& out) {
    setPen(terminal, pen, erasedLook(terminal, background), out);
}

// What the pen changes would cost, sent into a scratch output.
TerminalOutput scratch;

// What erasing a run costs, with the pen change for the changed cell after it (at
// `next`, or -1) and the move there.
int erasingCost(const TerminalCapabilities& terminal, const Pen& pen, std::uint8_t background,
                const ShortSequence& erase, const CellLook* row, int next) {
    Pen trial = pen;
    scratch.length = 0;
    setErasePen(terminal, trial, background, scratch);
    int cost = scratch.length + erase.length;
    if (next >= 0) {
        scratch.length = 0;
        setPen(terminal, trial, row[next], scratch);
        cost += scratch.length + 4;
    }
    return cost;
}

// What writing the changed cells of a run of blanks costs: their bytes and the changes
// of the pen on the way (unchanged cells among them counted as overwritten), and then
// the pen change for the changed cell after the run (at `next`, or -1).
int blankWritingCost(const TerminalCapabilities& terminal, const Pen& pen, const CellLook* shown,
                     const CellLook* row, int from, int to, int next) {
    int first = from;
    int last = to - 1;
    while (first <= last && sameLook(terminal, shown[first], row[first]))
        ++first;
    while (last >= first && sameLook(terminal, shown[last], row[last]))
        --last;
    Pen trial = pen;
    scratch.length = 0;
    for (int i = first; i <= last; ++i) {
        setPen(terminal, trial, row[i], scratch);
        scratch.length += terminal.glyphs[row[i].glyph].length;
        if (scratch.length > TerminalOutput::capacity / 2) break;
    }
    if (next >= 0) setPen(terminal, trial, row[next], scratch);
    return scratch.length;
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

// Writes the cells of row y from column `from` up to `to` that differ from what is shown,
// with the pen set for `spanPen`, which draws every one of them; an erased or repeated
// run may go on past `to`. False when the output filled up first.
bool writeSpan(const TerminalCapabilities& terminal, TerminalFront& front, const CellLook* looks,
               int y, int from, int to, const CellLook& spanPen, TerminalOutput& out) {
    const int rowStart = y * screenColumns;
    CellLook* shown = front.shown + rowStart;
    const CellLook* row = looks + rowStart;
    int x = from;
    while (x < to) {
        if (sameLook(terminal, shown[x], row[x])) {
            ++x;
            continue;
        }
        if (!roomFor(out, cellRoom * 2)) return false;
        const GlyphOutput& glyph = terminal.glyphs[row[x].glyph];

        // A run of blanks in one background: erased, to the row's end or in place.
        if (glyph.blank && terminal.backColourErase && terminal.palette != Palette::monochrome) {
            int end = x;
            while (end < screenColumns && erasedLooksLike(terminal, row[end], row[x].background))
                ++end;
            const int run = end - x;
            const int next =
                end < screenColumns && !sameLook(terminal, shown[end], row[end]) ? end : -1;
            const int written = blankWritingCost(terminal, front.pen, shown, row, x, end, next);
            const bool toEnd = end == screenColumns && terminal.eraseLine.length > 0 &&
                               erasingCost(terminal, front.pen, row[x].background,
                                           terminal.eraseLine, row, -1) < written;
            const bool inPlace = !toEnd && terminal.eraseCharacters[run].length > 0 &&
                                 erasingCost(terminal, front.pen, row[x].background,
                                             terminal.eraseCharacters[run], row, next) < written;
            if (toEnd || inPlace) {
                moveOrOverwrite(terminal, front, false, looks, rowStart, x, out);
                setPen(terminal, front.pen, spanPen, out);
                append(out, toEnd ? terminal.eraseLine : terminal.eraseCharacters[run]);
                for (int i = x; i < end; ++i)
                    shown[i] = erasedLook(terminal, row[x].background);
                x = end;
                continue;
            }
        }

        if (isLastCell(x, y) && terminal.autoMargins && !terminal.eatsNewline) {
            writeLastCell(terminal, front, looks, out);
            ++x;
            continue;
        }
        moveOrOverwrite(terminal, front, true, looks, rowStart, x, out);

        // A run of one ASCII character repeated (never line drawing, which some
        // terminals repeat wrongly).
        int end = x + 1;
        if (!glyph.lineDrawing && glyph.length == 1 && glyph.bytes[0] >= ' ' &&
            glyph.bytes[0] <= '~') {
            while (end < screenColumns && row[end] == row[x] && !isLastCell(end, y))
                ++end;
            // Unchanged cells at the run's end are worth repeating over only on the way
            // to a change right after them.
            if (end == screenColumns || sameLook(terminal, shown[end], row[end]))
                while (end > x + 1 && sameLook(terminal, shown[end - 1], row[end - 1]))
                    --end;
        }
        const int run = end - x;
        setPen(terminal, front.pen, spanPen, out);
        putGlyph(terminal, front, row[x], out);
        if (run > 2 && terminal.repeatTail[run].length > 0 &&
            terminal.repeatTail[run].length < run - 1) {
            append(out, terminal.repeatTail[run]);
            for (int i = 0; i < run; ++i)
                advanceCursor(terminal, front);
            for (int i = x; i < end; ++i)
                shown[i] = row[i];
            x = end;
            continue;
        }
        advanceCursor(terminal, front);
        shown[x] = row[x];
        ++x;
    }
    return true;
}

bool rowAsShown(const TerminalFront& front, const CellLook* looks, int rowStart) {
    static_assert(sizeof(CellLook) == 5, "looks are compared byte for byte");
    return std::memcmp(front.shown + rowStart, looks + rowStart,
                       sizeof(CellLook) * screenColumns) == 0;
}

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

} // namespace writer

using namespace writer;

bool isPlainAttributeSequence(const char* bytes, int length) {
    int parameterLength = 0;
    return sgrParameters(bytes, length, parameterLength) != nullptr;
}

// ---- The looks of cells ------------------------------------------------------------------

CellLook cellLook(const TerminalCapabilities& terminal, ScreenCell cell) {
    const int foreground = cell.attribute & 0x0F;
    const int background = (cell.attribute >> 4) & 0x07;
    CellLook look;
    look.glyph = terminal.glyphs[cell.character].canonical;
    look.flags = (cell.attribute & blinkBit) != 0 ? attributeBlink : 0;
    bool blankOut = false;
    switch (terminal.palette) {
    case Palette::xterm256:
    case Palette::ansi16:
        look.foreground = std::uint8_t(foreground);
        look.background = std::uint8_t(background);
        break;
    case Palette::ansi8:
        look.background = std::uint8_t(background);
        if ((foreground & 7) == 0 && background == 0) {
            // Black on black: blank; dark grey on black: dim grey.
            look.foreground = 7;
            if (foreground == 0)
                blankOut = true;
            else
                look.flags |= attributeDim;
        } else {
            look.foreground = std::uint8_t(foreground & 7);
            if ((foreground & 8) != 0) look.flags |= attributeBold;
        }
        break;
    case Palette::monochrome:
        look.foreground = look.background = anyColour;
        if (foreground == 8)
            look.flags |= attributeDim;
        else if (foreground > 8)
            look.flags |= attributeBold;
        if (background != 0)
            look.flags |= attributeReverse;
        else if (foreground == 0)
            blankOut = true;
        break;
    }
    look.flags &= terminal.attributesAvailable;
    if (blankOut) look.glyph = terminal.glyphs[std::uint8_t(' ')].canonical;
    return visiblePart(terminal.glyphs[look.glyph], terminal.palette, look);
}

CellLook visiblePart(const GlyphOutput& glyph, Palette palette, CellLook look) {
    if (glyph.blank) {
        // Only the background shows; without colours a reversed blank is a lit cell,
        // whose brightness bold and dim may change.
        look.foreground = anyColour;
        look.unseen = attributeBlink;
        if ((look.flags & attributeReverse) == 0) look.unseen |= attributeBold | attributeDim;
    } else if (glyph.solid && palette != Palette::monochrome) {
        // The block covers the background. (Reversed, without colours, it would show
        // the terminal's background instead: every attribute counts there.)
        look.background = anyColour;
        look.unseen = 0;
    } else {
        look.unseen = 0;
    }
    look.flags &= std::uint8_t(~look.unseen);
    return look;
}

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
    append(out, terminal.showCursor);
    append(out, terminal.leaveScreen);
    front = TerminalFront{};
}

void writeBell(const TerminalCapabilities& terminal, TerminalOutput& out) {
    if (roomFor(out, terminal.bell.length)) append(out, terminal.bell);
}
