// Screen dumps and their side-by-side comparison.
#include "tests/screen_dump.h"

#include <sstream>

namespace {

// The mask keeps the index within the 16 digits whatever the value.
char hexDigit(int v) {
    return "0123456789ABCDEF"[v & 15];
}

// The background is the three bits above the foreground's four. 0x1F has background 1 and gives
// '1'; with blinkBit set as well it gives 'B'.
char backgroundCode(TextAttribute a) {
    const int bg = (a >> 4) & 7;
    return (a & blinkBit) ? static_cast<char>('A' + bg) : static_cast<char>('0' + bg);
}

// Positions count from 1, and a cell off the screen is dropped without a word, so a text that runs
// over the right edge is cut and not wrapped. The rows must already be screenColumns long, since
// the cells are written by index.
void setCell(ScreenDump& d, int x, int y, std::uint8_t c, TextAttribute a) {
    if (x < 1 || x > screenColumns || y < 1 || y > screenRows) return;
    d.text[y - 1][x - 1] = static_cast<char>(c);
    d.foreground[y - 1][x - 1] = hexDigit(a & 15);
    d.background[y - 1][x - 1] = backgroundCode(a);
}

// Printable form of a text row: code page 437 bytes outside ASCII as '~' (and the
// face glyph 2 as '@', the full block 219 as '#'), so rows stay one column a cell.
std::string printable(const std::string& row) {
    std::string out = row;
    for (char& ch : out) {
        // Where char is signed, bytes from 128 up are negative and would never equal 219, 196 or
        // 179 without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c == 2)
            ch = '@';
        else if (c == 219)
            ch = '#';
        else if (c == 196)
            ch = '-';
        else if (c == 179)
            ch = '|';
        else if (c < 32 || c > 126)
            ch = '~';
    }
    return out;
}

// Only ever sets ok to false, so one flag can run through several grids and keep an earlier
// difference.
void compareGrid(std::ostringstream& out, bool& ok, const char* what,
                 const std::array<std::string, screenRows>& expected,
                 const std::array<std::string, screenRows>& actual, bool text) {
    for (int y = 0; y < screenRows; ++y) {
        // Compares the raw bytes. Two different bytes can both print as '~', and then only the
        // marker shows where the rows differ.
        if (expected[y] == actual[y]) continue;
        ok = false;
        int first = 0;
        while (first < screenColumns && expected[y][first] == actual[y][first])
            ++first;
        // The marker's indent of 12 blanks is as wide as "  expected |" and "  actual   |". With
        // first at 4, the marker stands under column 5.
        out << what << " row " << (y + 1) << ", first difference at column " << (first + 1)
            << "\n  expected |" << (text ? printable(expected[y]) : expected[y]) << "|\n"
            << "  actual   |" << (text ? printable(actual[y]) : actual[y]) << "|\n"
            << "            " << std::string(first, ' ') << "^\n";
    }
}

} // namespace

ScreenDump dumpScreen() {
    ScreenDump d;
    for (int y = 0; y < screenRows; ++y) {
        // A new dump's rows are empty strings; they need their full length before setCell can
        // write into them.
        d.text[y].assign(screenColumns, ' ');
        d.foreground[y].assign(screenColumns, '0');
        d.background[y].assign(screenColumns, '0');
        for (int x = 0; x < screenColumns; ++x) {
            const ScreenCell& cell = cellBuffer[y * screenColumns + x];
            // The buffer counts from 0 and setCell from 1.
            setCell(d, x + 1, y + 1, cell.character, cell.attribute);
        }
    }
    d.cursorX = cursorX;
    d.cursorY = cursorY;
    return d;
}

// Leaves the cursor at the dump's default, column 1 of row 1, so a screen with its cursor
// elsewhere needs a call to cursor().
ExpectedScreen::ExpectedScreen(TextAttribute fillAttribute) {
    for (int y = 0; y < screenRows; ++y) {
        dump.text[y].assign(screenColumns, ' ');
        dump.foreground[y].assign(screenColumns, hexDigit(fillAttribute & 15));
        dump.background[y].assign(screenColumns, backgroundCode(fillAttribute));
    }
}

// Returns the screen itself so that calls can be chained; a later one paints over an earlier one.
ExpectedScreen& ExpectedScreen::put(int x, int y, const std::string& text, TextAttribute a) {
    for (std::size_t i = 0; i < text.size(); ++i)
        setCell(dump, x + static_cast<int>(i), y, static_cast<std::uint8_t>(text[i]), a);
    return *this;
}

// A count of zero or less paints nothing.
ExpectedScreen& ExpectedScreen::fill(int x, int y, int count, std::uint8_t c, TextAttribute a) {
    for (int i = 0; i < count; ++i)
        setCell(dump, x + i, y, c, a);
    return *this;
}

// Stored as given, without the range check that setCell makes for cells.
ExpectedScreen& ExpectedScreen::cursor(int x, int y) {
    dump.cursorX = x;
    dump.cursorY = y;
    return *this;
}

::testing::AssertionResult screensMatch(const ScreenDump& expected, const ScreenDump& actual) {
    std::ostringstream out;
    bool ok = true;
    // All three grids and the cursor are compared even after a difference, so one failure reports
    // everything that is wrong.
    compareGrid(out, ok, "text", expected.text, actual.text, true);
    compareGrid(out, ok, "foreground", expected.foreground, actual.foreground, false);
    compareGrid(out, ok, "background/blink", expected.background, actual.background, false);
    if (expected.cursorX != actual.cursorX || expected.cursorY != actual.cursorY) {
        ok = false;
        out << "cursor expected (" << expected.cursorX << ", " << expected.cursorY << ") actual ("
            << actual.cursorX << ", " << actual.cursorY << ")\n";
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screens differ\n" << out.str();
}

::testing::AssertionResult screensMatch(const ExpectedScreen& expected, const ScreenDump& actual) {
    return screensMatch(expected.dump, actual);
}

// Nothing checks the range here: x and y must lie on the screen, counted from 1. Column 1 of row 2
// is index screenColumns.
TextAttribute attributeAt(int x, int y) {
    return cellBuffer[(y - 1) * screenColumns + (x - 1)].attribute;
}

std::uint8_t characterAt(int x, int y) {
    return cellBuffer[(y - 1) * screenColumns + (x - 1)].character;
}

// Gives the raw bytes, trailing blanks included, and an empty string when from is greater than to.
std::string rowText(int y, int from, int to) {
    std::string out;
    for (int x = from; x <= to; ++x)
        out += static_cast<char>(characterAt(x, y));
    return out;
}
