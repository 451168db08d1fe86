// Spans: the changed cells of one row written with one pen, a run of blanks erased and a
// run of one character repeated where that costs less, and the bottom-right cell of a
// terminal that would scroll after it.
#include "terminal/writer_parts.h"

namespace writer {

bool isLastCell(int x, int y) {
    return x == screenColumns - 1 && y == screenRows - 1;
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

} // namespace writer
