// The terminal model: a parser of the escape sequences ncurses sends to an xterm
// (cursor motion, erasing, inserting and deleting, scrolling regions, colours, the
// alternate screen) and the screen it keeps.
#include "tests/model/terminal_model.h"

#include <algorithm>
#include <cstring>

namespace bench {

namespace {

// The DEC special graphics set, for 0x60 to 0x7e while it is selected (and 0x30, which
// tmux and screen show as a solid block).
constexpr char32_t decGraphics[31] = {
    U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼', U'⎺',
    U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·',
};

} // namespace

// ---- Looks and UTF-8 ---------------------------------------------------------------

std::uint64_t visibleLook(const Cell& cell) {
    // Packs what can be seen of a cell into one number, so cells that look the same compare equal
    // even if their styles differ. The background takes bits 0-9, the foreground bits 10-19, the
    // flags start at bit 20 and the glyph at bit 28.
    int foreground = cell.style.foreground;
    int background = cell.style.background;
    if ((cell.style.flags & styleReverse) != 0) {
        // The terminal's default colours swap too; keep them apart from the palette.
        foreground = background == defaultColour ? 257 : background;
        // Reads the cell's own foreground, since the local one has just been overwritten. Colour 7
        // on the default background, reversed, becomes foreground 257 on background 7.
        background = cell.style.foreground == defaultColour ? 256 : cell.style.foreground;
    }
    // Ten bits hold every colour in use: the swapped defaults 256 and 257, and the direct colours,
    // which selectGraphicRendition puts at 300-999, so at most 1001 after the 2 is added.
    const auto bg = static_cast<std::uint64_t>(background + 2) & 0x3FF;
    const bool blank = cell.glyph == U' ' || (cell.style.flags & styleInvisible) != 0;
    // A space or hidden glyph shows nothing but its background, so a bold blank equals a plain
    // one. Underlined, it still shows a line and keeps the full key.
    if (blank && (cell.style.flags & styleUnderline) == 0) return bg;
    const auto fg = static_cast<std::uint64_t>(foreground + 2) & 0x3FF;
    // Reverse is already expressed by the swap. Keeping its flag would set a reversed 1 on 4 apart
    // from a plain 4 on 1, though both look the same.
    const std::uint64_t flags = cell.style.flags & ~std::uint64_t(styleReverse);
    // Even a full block's background counts: many terminals' fonts leave an edge of the
    // cell beside or under it.
    return bg | fg << 10 | flags << 20 | std::uint64_t(cell.glyph) << 28;
}

// The limits must stay in step with appendUtf8: é counts 2 bytes, █ counts 3.
int utf8Length(char32_t glyph) {
    if (glyph < 0x80) return 1;
    if (glyph < 0x800) return 2;
    if (glyph < 0x10000) return 3;
    return 4;
}

// Splits the code into six-bit groups from the low end, the lead byte taking what is left: U+2588
// gives E2 96 88. The shifts bind tighter than the masks, so c >> 6 & 0x3F shifts first.
void appendUtf8(std::string& out, char32_t glyph) {
    const auto c = static_cast<std::uint32_t>(glyph);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ---- The screen ----------------------------------------------------------------------

TerminalModel::TerminalModel(ModelOptions options) : options(options) {}

// Gives one character per column, trailing blanks included, so the text has modelColumns
// characters but often more bytes. Styles are left out.
std::string TerminalModel::rowText(int row) const {
    std::string text;
    for (int x = 0; x < modelColumns; ++x)
        appendUtf8(text, cell(x, row).glyph);
    return text;
}

// An erased cell takes the current background and nothing else (xterm's bce), or
// without bce the terminal's own colours.
Cell TerminalModel::blankCell() const {
    // Only the colours are ever copied from the style in force; its flags are not, so an underline
    // or reverse does not spread into erased cells.
    Cell blank;
    // As xterm and VTE erase: the cells take the colours in force, the foreground too
    // (which shows in the cursor drawn on them).
    if (options.backColourErase) {
        blank.style.background = style.background;
        blank.style.foreground = style.foreground;
    }
    return blank;
}

// Erases from "from" up to but not including "to". Both are clamped, so a caller may pass cursorX
// + n with n far past the edge.
void TerminalModel::eraseCells(int row, int from, int to) {
    from = std::clamp(from, 0, modelColumns);
    to = std::clamp(to, 0, modelColumns);
    for (int x = from; x < to; ++x)
        screen()[row * modelColumns + x] = blankCell();
    // The erase counts as one drawing in the current style. An empty range draws nothing and so
    // leaves the measuring begun by markWait open.
    if (from < to) drawWith(style);
}

// Callers may set the cursor out of range first and then call this. It also drops a pending wrap,
// so a motion after a glyph in the last column does not wrap on the next glyph.
void TerminalModel::clampCursor() {
    cursorX = std::clamp(cursorX, 0, modelColumns - 1);
    cursorY = std::clamp(cursorY, 0, modelRows - 1);
    wrapPending = false;
}

// Moves the region's rows up and fills the bottom with blanks; the cursor stays. Going from the
// top down reads each source row before it is overwritten. The count is cut to the region's
// height, so a larger one just blanks the region.
void TerminalModel::scrollUp(int count) {
    count = std::min(count, scrollBottom - scrollTop + 1);
    Cell* cells = screen();
    for (int y = scrollTop; y <= scrollBottom; ++y)
        for (int x = 0; x < modelColumns; ++x)
            cells[y * modelColumns + x] =
                y + count <= scrollBottom ? cells[(y + count) * modelColumns + x] : blankCell();
}

// The mirror of scrollUp: it must go from the bottom up, or the first row would be copied over all
// those below it.
void TerminalModel::scrollDown(int count) {
    count = std::min(count, scrollBottom - scrollTop + 1);
    Cell* cells = screen();
    for (int y = scrollBottom; y >= scrollTop; --y)
        for (int x = 0; x < modelColumns; ++x)
            cells[y * modelColumns + x] =
                y - count >= scrollTop ? cells[(y - count) * modelColumns + x] : blankCell();
}

// Scrolls only from the region's bottom row. A cursor below the region stops at the screen's last
// row without scrolling. The column stays, so a new line needs a carriage return too.
void TerminalModel::lineFeed() {
    wrapPending = false;
    if (cursorY == scrollBottom)
        scrollUp(1);
    else if (cursorY < modelRows - 1)
        ++cursorY;
}

// Scrolls down only from the region's top row; above the region the cursor stops at row 0.
void TerminalModel::reverseIndex() {
    wrapPending = false;
    if (cursorY == scrollTop)
        scrollDown(1);
    else if (cursorY > 0)
        --cursorY;
}

// Puts one glyph at the cursor in the current style. With line drawing selected, 'q' (0x71) takes
// entry 17 of the table, ─.
void TerminalModel::print(char32_t glyph) {
    const bool graphics = shiftedOut ? graphicsG1 : graphicsG0;
    if (graphics && glyph >= 0x60 && glyph <= 0x7E) glyph = decGraphics[glyph - 0x60];
    if (graphics && glyph == U'0') glyph = U'█';
    // The wrap held back by the last column happens here, before the new glyph is placed. So
    // filling the bottom right cell does not scroll until one more glyph comes.
    if (wrapPending && autowrap) {
        cursorX = 0;
        lineFeed();
    }
    wrapPending = false;
    // Taken after the wrap, which may have moved the cursor to another row.
    Cell* row = screen() + cursorY * modelColumns;
    // Shifts the rest of the row right, starting at the far end so that no cell is copied twice;
    // the last one drops off.
    if (insertMode)
        for (int x = modelColumns - 1; x > cursorX; --x)
            row[x] = row[x - 1];
    row[cursorX] = Cell{glyph, style};
    drawWith(style);
    // Keeps the glyph after translation, so a repeat of a line-drawing 'q' repeats ─ and is
    // noticed as non-ASCII.
    lastPrinted = glyph;
    if (cursorX < modelColumns - 1) {
        ++cursorX;
    } else if (autowrap && !options.eatsNewline) {
        // Without eatsNewline the cursor goes to the next row at once, and a glyph in the bottom
        // right corner may scroll the screen.
        cursorX = 0;
        lineFeed();
    } else {
        // With autowrap off nothing is pending: the cursor stays and later glyphs overwrite the
        // last column.
        wrapPending = autowrap;
    }
}

// Starts measuring an update. Attribute bytes are gathered from here to the first drawing, where
// drawWith judges whether they were needed.
void TerminalModel::markWait() {
    styleAtWait = lastDrawnStyle;
    openingUpdate = true;
    openingAttributeBytes = 0;
}

// If the first drawing after a wait uses the style of the last one before it, the attribute bytes
// sent in between changed nothing and are added to redundant. Sending ESC [ 0 m and ESC [ 37;41 m
// to draw again in 7 on 1 adds 4 + 8 = 12.
void TerminalModel::drawWith(const Style& used) {
    if (openingUpdate && used.foreground == styleAtWait.foreground &&
        used.background == styleAtWait.background && used.flags == styleAtWait.flags)
        redundant += openingAttributeBytes;
    // Only the first drawing is judged; attribute changes later in the update are not measured.
    openingUpdate = false;
    lastDrawnStyle = used;
}

// Books the whole sequence under one kind and clears the byte count for the next. It must run once
// per finished sequence, or the bytes would fall to the following one.
void TerminalModel::endSequence(ByteKind kind) {
    if (kind == ByteKind::attributes && openingUpdate)
        openingAttributeBytes += std::uint64_t(sequenceBytes);
    count(kind, sequenceBytes);
    sequenceBytes = 0;
}

// Sorts by the final byte alone: ESC [ 5;10 H is motion, ESC [ K editing, and mode switches fall
// under other. The final is 0x40-0x7E here, never zero, which strchr would find at the end of the
// string.
ByteKind TerminalModel::csiKind(std::uint8_t final) {
    if (final == 'm') return ByteKind::attributes;
    if (std::strchr("ABCDEFGHadef`", final) != nullptr) return ByteKind::cursorMotion;
    if (std::strchr("JKXP@LMSTb", final) != nullptr) return ByteKind::editing;
    return ByteKind::other;
}

// Counts by text, so a repeated sequence raises one entry instead of adding another.
void TerminalModel::note(const std::string& what) {
    ++unknown[what];
}

// ---- Bytes -----------------------------------------------------------------------------

void TerminalModel::feed(const std::uint8_t* bytes, std::size_t count) {
    // The parser's state lives in the object, so a sequence or character may be split between two
    // calls.
    for (std::size_t i = 0; i < count; ++i)
        byte(bytes[i]);
}

// Reached from plain text and also from inside a control sequence, whose parsing goes on
// afterwards.
void TerminalModel::control(std::uint8_t b) {
    switch (b) {
    case '\r':
        cursorX = 0;
        wrapPending = false;
        break;
    // Vertical tab and form feed act as a line feed, and none of the three changes the column.
    case '\n':
    case 0x0B:
    case 0x0C: lineFeed(); break;
    case '\b':
        if (cursorX > 0) --cursorX;
        wrapPending = false;
        break;
    case '\t':
        // Moves to the next multiple of 8: columns 0 to 7 go to 8. In the last stretch it stops at
        // the last column.
        cursorX = std::min(modelColumns - 1, (cursorX / 8 + 1) * 8);
        wrapPending = false;
        break;
    case 0x0E: shiftedOut = true; break;
    case 0x0F: shiftedOut = false; break;
    case 0x07: break;
    default: note("control " + std::to_string(b)); break;
    }
}

// Takes one byte through the parser. Plain bytes are counted as they come, while those of an
// escape sequence gather in sequenceBytes until endSequence knows their kind.
void TerminalModel::byte(std::uint8_t b) {
    // Bytes of an escape sequence are told apart once its last byte has come.
    if (state == Parse::ground && b != 0x1B)
        count(b < 0x20 ? ByteKind::cursorMotion : ByteKind::glyphs, 1);
    else
        ++sequenceBytes;
    switch (state) {
    case Parse::ground:
        // Each continuation byte adds six bits. E2 96 88 starts at 2, becomes 0x96 and then
        // 0x2588, which is printed as █.
        if (utf8Remaining > 0) {
            if ((b & 0xC0) == 0x80) {
                utf8Code = utf8Code << 6 | (b & 0x3F);
                if (--utf8Remaining == 0) print(utf8Code);
                return;
            }
            // A character cut short shows as U+FFFD. The byte that broke it is not lost but goes
            // on below, where it may be an ESC or a letter.
            utf8Remaining = 0;
            print(U'\uFFFD');
        }
        if (b == 0x1B) {
            state = Parse::escape;
            sequence = "ESC";
        } else if (b < 0x20 || b == 0x7F) {
            if (b != 0x7F) control(b);
        } else if (b < 0x80) {
            print(b);
        } else if ((b & 0xE0) == 0xC0) {
            utf8Code = b & 0x1F;
            utf8Remaining = 1;
        } else if ((b & 0xF0) == 0xE0) {
            utf8Code = b & 0x0F;
            utf8Remaining = 2;
        } else if ((b & 0xF8) == 0xF0) {
            utf8Code = b & 0x07;
            utf8Remaining = 3;
        } else {
            // Takes continuation bytes without a lead byte and 0xF8-0xFF, which begin no
            // character.
            print(U'\uFFFD');
        }
        return;
    case Parse::escape:
        sequence += static_cast<char>(b);
        if (b == '[') {
            state = Parse::csi;
            // Cleared for each sequence, or the numbers and markers of the one before would still
            // count.
            paramCount = 0;
            std::fill(std::begin(params), std::end(params), 0);
            std::fill(std::begin(paramGiven), std::end(paramGiven), false);
            privateMarker = 0;
            intermediate = 0;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
            state = Parse::stringSequence;
        } else if (b == '(' || b == ')' || b == '*' || b == '+') {
            charsetSlot = static_cast<char>(b);
            state = Parse::escapeCharset;
        } else {
            state = Parse::ground;
            escapeFinal(b);
            // The test against zero is needed because strchr also finds the string's closing zero
            // byte.
            endSequence(b != 0 && std::strchr("78DEM", b) != nullptr ? ByteKind::cursorMotion
                                                                     : ByteKind::other);
        }
        return;
    // The byte after the slot names the set: '0' is line drawing, others switch it off. Slots '*'
    // and '+' are read to their end but change nothing.
    case Parse::escapeCharset:
        sequence += static_cast<char>(b);
        state = Parse::ground;
        endSequence(ByteKind::attributes);
        if (charsetSlot == '(')
            graphicsG0 = b == '0';
        else if (charsetSlot == ')')
            graphicsG1 = b == '0';
        return;
    case Parse::csi:
        sequence += static_cast<char>(b);
        if (b >= '0' && b <= '9') {
            if (paramCount == 0) paramCount = 1;
            int& p = params[std::min(paramCount - 1, 15)];
            // The cap keeps a long run of digits from overflowing: at most 100000 * 10 + 9 is
            // formed before it is cut back.
            p = std::min(p * 10 + (b - '0'), 100000);
            paramGiven[std::min(paramCount - 1, 15)] = true;
        } else if (b == ';' || b == ':') {
            // A separator before any digit means an empty first parameter: ESC [ ;5 H has two, the
            // first not given, so param falls back to 1 for it.
            if (paramCount == 0) paramCount = 1;
            paramCount = std::min(paramCount + 1, 16);
        } else if (b >= 0x3C && b <= 0x3F) {
            privateMarker = static_cast<char>(b);
        } else if (b >= 0x20 && b <= 0x2F) {
            intermediate = static_cast<char>(b);
        } else if (b >= 0x40 && b <= 0x7E) {
            state = Parse::ground;
            csiFinal(b);
            endSequence(csiKind(b));
        } else if (b == 0x1B) {
            note(sequence);
            // This ESC was counted on entry but belongs to the new sequence. For ESC [ 1 ESC four
            // bytes are counted: three are booked to the broken one and the next starts at 1.
            --sequenceBytes;
            endSequence(ByteKind::other);
            sequenceBytes = 1;
            state = Parse::escape;
            sequence = "ESC";
        } else {
            control(b);
        }
        return;
    case Parse::stringSequence:
        // OSC, DCS and the like end with BEL or ESC backslash; nothing of them shows.
        if (b == 0x07) {
            state = Parse::ground;
            endSequence(ByteKind::other);
            // The first four characters are "ESC" and the introducer, so all titles share the
            // entry "ESC]..." whatever their text.
            note(sequence.substr(0, 4) + "...");
        } else if (b == 0x1B) {
            state = Parse::stringEscape;
        } else if (sequence.size() < 64) {
            // The text is kept for the note only, so it stops growing at 64 characters while the
            // string is still read to its end.
            sequence += static_cast<char>(b);
        }
        return;
    case Parse::stringEscape:
        // ESC followed by something other than a backslash does not end the string: reading goes
        // on inside it.
        state = b == '\\' ? Parse::ground : Parse::stringSequence;
        if (state == Parse::ground) {
            endSequence(ByteKind::other);
            note(sequence.substr(0, 4) + "...");
        }
        return;
    }
}

void TerminalModel::escapeFinal(std::uint8_t b) {
    switch (b) {
    case '7':
        // One saved place serves ESC 7, CSI s and the switch to the alternate screen, so each
        // overwrites what another saved.
        savedX = cursorX;
        savedY = cursorY;
        savedStyle = style;
        break;
    case '8':
        cursorX = savedX;
        cursorY = savedY;
        style = savedStyle;
        clampCursor();
        break;
    case 'D': lineFeed(); break;
    case 'E':
        cursorX = 0;
        lineFeed();
        break;
    case 'M': reverseIndex(); break;
    case '=':
    case '>': break; // keypad modes: input only
    case 'c': {      // a full reset: a blank screen, all modes as at the start
        // The assignment below replaces every member, so the notes and byte counts are copied
        // aside first and put back after: they belong to the whole run, not to the screen.
        const auto notes = unknown;
        std::uint64_t counts[static_cast<int>(ByteKind::count)];
        std::copy(std::begin(tally), std::end(tally), counts);
        *this = TerminalModel(options);
        unknown = notes;
        std::copy(std::begin(counts), std::end(counts), tally);
        break;
    }
    default: note(sequence); break;
    }
}

// ---- Control sequences ---------------------------------------------------------------

int TerminalModel::param(int index, int fallback) const {
    // Missing, empty and zero parameters all give the fallback, so ESC [ A, ESC [ 0 A and ESC [ 1
    // A each move up one row.
    if (index >= paramCount || !paramGiven[index] || params[index] == 0) return fallback;
    return params[index];
}

void TerminalModel::csiFinal(std::uint8_t b) {
    if (privateMarker == '?' && (b == 'h' || b == 'l')) {
        setMode(b == 'h');
        return;
    }
    // The soft reset, ESC [ ! p, is the one sequence with an intermediate that is obeyed. The
    // others are noted and skipped, so they cannot be mistaken for the plain sequence with the
    // same final.
    if (privateMarker != 0 || (intermediate != 0 && !(intermediate == '!' && b == 'p'))) {
        note(sequence);
        return;
    }
    const int n = param(0, 1);
    Cell* row = screen() + cursorY * modelColumns;
    switch (b) {
    case 'A':
        // The region's top stops a cursor at or below it, and row 0 one above it. With the region
        // at rows 5-15, moving up 10 takes row 7 to 5 but row 3 to 0.
        cursorY = std::max(cursorY - n, cursorY >= scrollTop ? scrollTop : 0);
        clampCursor();
        break;
    case 'B':
    case 'e':
        // The same at the bottom: the region's last row stops a cursor at or above it, the
        // screen's last row one below it.
        cursorY = std::min(cursorY + n, cursorY <= scrollBottom ? scrollBottom : modelRows - 1);
        clampCursor();
        break;
    case 'C':
    case 'a':
        cursorX += n;
        clampCursor();
        break;
    case 'D':
        cursorX -= n;
        clampCursor();
        break;
    case 'E':
    case 'F':
        cursorY += b == 'E' ? n : -n;
        cursorX = 0;
        clampCursor();
        break;
    case 'G':
    case '`':
        cursorX = n - 1;
        clampCursor();
        break;
    case 'd':
        cursorY = n - 1;
        clampCursor();
        break;
    case 'H':
    case 'f':
        // Positions count from 1 and row comes first: ESC [ 5;10 H goes to row 4, column 9, and
        // ESC [ H to the top left.
        cursorY = n - 1;
        cursorX = param(1, 1) - 1;
        clampCursor();
        break;
    case 'J': {
        const int mode = param(0, 0);
        if (mode == 0) {
            eraseCells(cursorY, cursorX, modelColumns);
            for (int y = cursorY + 1; y < modelRows; ++y)
                eraseCells(y, 0, modelColumns);
        } else if (mode == 1) {
            for (int y = 0; y < cursorY; ++y)
                eraseCells(y, 0, modelColumns);
            // The + 1 takes in the cursor's own cell, which erasing to the left includes as
            // erasing to the right does.
            eraseCells(cursorY, 0, cursorX + 1);
        } else if (mode == 2) {
            for (int y = 0; y < modelRows; ++y)
                eraseCells(y, 0, modelColumns);
        }
        break;
    }
    case 'K': {
        const int mode = param(0, 0);
        if (mode == 0)
            eraseCells(cursorY, cursorX, modelColumns);
        else if (mode == 1)
            eraseCells(cursorY, 0, cursorX + 1);
        else if (mode == 2)
            eraseCells(cursorY, 0, modelColumns);
        break;
    }
    case 'X':
        eraseCells(cursorY, cursorX, cursorX + n);
        wrapPending = false;
        break;
    case '@':
        // Goes right to left so that cells are read before they are overwritten. With the cursor
        // at 2 and n = 3, column 5 takes column 2, and columns 2-4 turn blank.
        for (int x = modelColumns - 1; x >= cursorX; --x)
            row[x] = x - n >= cursorX ? row[x - n] : blankCell();
        wrapPending = false;
        break;
    case 'P':
        // The other direction, left to right: with the cursor at 2 and n = 3, column 2 takes
        // column 5, and the last three turn blank.
        for (int x = cursorX; x < modelColumns; ++x)
            row[x] = x + n < modelColumns ? row[x + n] : blankCell();
        wrapPending = false;
        break;
    case 'L':
    case 'M':
        if (cursorY >= scrollTop && cursorY <= scrollBottom) {
            const int top = scrollTop;
            // Inserting or deleting lines is a scroll of the part from the cursor's row down, so
            // the region's top is moved there for the call. It must be put back, or later scrolls
            // would leave the rows above standing.
            scrollTop = cursorY;
            if (b == 'L')
                scrollDown(n);
            else
                scrollUp(n);
            scrollTop = top;
            cursorX = 0;
            wrapPending = false;
        }
        break;
    case 'S': scrollUp(n); break;
    case 'T': scrollDown(n); break;
    case 'b':
        // Some terminals that claim REP repeat a line-drawing or non-ASCII glyph wrongly:
        // a writer must not ask them to, and here it is told.
        if (lastPrinted < U' ' || lastPrinted > U'~') note("REP of a non-ASCII glyph");
        // Goes through print, so repeated glyphs wrap, insert and take the current style like
        // typed ones.
        for (int i = 0; i < n; ++i)
            print(lastPrinted);
        break;
    case 'm': selectGraphicRendition(); break;
    case 'r':
        scrollTop = param(0, 1) - 1;
        scrollBottom = param(1, modelRows) - 1;
        // ESC [ 5;20 r gives rows 4-19. A region of fewer than two rows or past the screen falls
        // back to the whole screen, and the cursor goes home in either case.
        if (scrollTop >= scrollBottom || scrollBottom >= modelRows) {
            scrollTop = 0;
            scrollBottom = modelRows - 1;
        }
        cursorX = 0;
        cursorY = 0;
        wrapPending = false;
        break;
    case 'h':
    case 'l':
        if (param(0, 0) == 4)
            insertMode = b == 'h';
        else if (param(0, 0) != 34) // 34: screen's and tmux's cursor shape
            note(sequence);
        break;
    case 's':
        // Saves the position only, so a later ESC 8 brings back the style of an earlier save.
        savedX = cursorX;
        savedY = cursorY;
        break;
    case 'u':
        cursorX = savedX;
        cursorY = savedY;
        clampCursor();
        break;
    case 'p': // soft reset
        // Resets the modes, style and margins but leaves the screen's cells and the cursor alone.
        style = Style{};
        insertMode = false;
        autowrap = true;
        scrollTop = 0;
        scrollBottom = modelRows - 1;
        graphicsG0 = graphicsG1 = shiftedOut = false;
        break;
    default: note(sequence); break;
    }
}

void TerminalModel::selectGraphicRendition() {
    // ESC [ m has no parameters but counts as one, not given and so read as 0: a reset.
    const int count = paramCount == 0 ? 1 : paramCount;
    for (int i = 0; i < count; ++i) {
        const int p = paramGiven[i] ? params[i] : 0;
        if (p == 0) {
            style = Style{};
        } else if (p == 1) {
            style.flags |= styleBold;
        } else if (p == 2) {
            style.flags |= styleDim;
        } else if (p == 3) {
            style.flags |= styleItalic;
        } else if (p == 4) {
            style.flags |= styleUnderline;
        } else if (p == 5) {
            style.flags |= styleBlink;
        } else if (p == 7) {
            style.flags |= styleReverse;
        } else if (p == 8) {
            style.flags |= styleInvisible;
        } else if (p == 22) {
            // One code ends both bold and dim, so a writer that wants to keep either must set it
            // again.
            style.flags &= ~(styleBold | styleDim);
        } else if (p == 23) {
            style.flags &= ~styleItalic;
        } else if (p == 24) {
            style.flags &= ~styleUnderline;
        } else if (p == 25) {
            style.flags &= ~styleBlink;
        } else if (p == 27) {
            style.flags &= ~styleReverse;
        } else if (p == 28) {
            style.flags &= ~styleInvisible;
        } else if (p >= 30 && p <= 37) {
            style.foreground = static_cast<std::int16_t>(p - 30);
        } else if (p >= 90 && p <= 97) {
            // The bright colours follow the first eight: 90 is 8 and 97 is 15.
            style.foreground = static_cast<std::int16_t>(p - 90 + 8);
        } else if (p == 39) {
            style.foreground = defaultColour;
        } else if (p >= 40 && p <= 47) {
            style.background = static_cast<std::int16_t>(p - 40);
        } else if (p >= 100 && p <= 107) {
            style.background = static_cast<std::int16_t>(p - 100 + 8);
        } else if (p == 49) {
            style.background = defaultColour;
        } else if ((p == 38 || p == 48) && i + 2 < count && params[i + 1] == 5) {
            const auto colour = static_cast<std::int16_t>(params[i + 2] & 0xFF);
            (p == 38 ? style.foreground : style.background) = colour;
            // Steps over the two parameters just used. In 38;5;208 the 5 would otherwise be read
            // as blink.
            i += 2;
        } else if ((p == 38 || p == 48) && i + 4 < count && params[i + 1] == 2) {
            // Direct colours do not come from ncurses' xterm-256color; keep them apart.
            const auto colour = static_cast<std::int16_t>(
                300 + (params[i + 2] * 7 + params[i + 3] * 3 + params[i + 4]) % 700);
            (p == 38 ? style.foreground : style.background) = colour;
            // Skips the mode and three colour parts. 48;2;10;20;30 gives 300 + (70 + 60 + 30) %
            // 700 = 460; distinct colours can share a number, but none meets the palette's 0-255.
            i += 4;
        } else {
            note(sequence);
        }
    }
}

void TerminalModel::setMode(bool on) {
    const int count = paramCount == 0 ? 1 : paramCount;
    for (int i = 0; i < count; ++i) {
        switch (paramGiven[i] ? params[i] : 0) {
        case 7: autowrap = on; break;
        case 1:
        case 12:
        case 25: break; // cursor keys, blinking and visibility of the cursor
        case 1049:
        case 1047:
        case 47:
            // Entering twice must not save again, or the place kept for the main screen would be
            // lost; leaving while on the main screen must not restore an old one.
            if (on == alternate) break;
            if (on) {
                savedX = cursorX;
                savedY = cursorY;
                savedStyle = style;
            }
            alternate = on;
            if (on) {
                // Entering clears the alternate screen in the colours in force and leaves the
                // cursor where it was. The main screen's cells stay untouched for the return.
                for (Cell& c : buffers[1])
                    c = blankCell();
            } else {
                cursorX = savedX;
                cursorY = savedY;
                style = savedStyle;
                clampCursor();
            }
            break;
        default: note(sequence); break;
        }
    }
}

} // namespace bench
