// The console core on the scripted device: writes, wrapping and scrolling, the
// control bytes, the colour rule, key reads with scan codes, the line read and the break.
#include "console/console.h"
#include "console/line_editor.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Drives the console through a scripted device: a test queues keys or a break, calls the console's
// functions, then reads back the cursor, the attribute, the cells and the scroll count. That state
// is global, so the fixture starts the console afresh for each test, and loops whose rows need a
// blank screen start it again themselves. Code that a break should end runs inside runScripted,
// which hands back the exit status. The line editor is also tested alone, with no device.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { startScriptedConsole(); }
};

TEST_F(ConsoleTest, StartsBlankInLightGreyWithTheCursorHome) {
    EXPECT_TRUE(deviceWasOpened());
    EXPECT_TRUE(screensMatch(ExpectedScreen(0x07).cursor(1, 1), dumpScreen()));
    EXPECT_EQ(currentAttribute, 0x07);
}

// The colour rule: foreground mod 16, blink exactly from 16 on, background kept.
TEST_F(ConsoleTest, SetForegroundKeepsTheBackground) {
    // The low four bits are the foreground, the next three the background and the top bit the
    // blink. Colour 16 on 0x47 gives foreground 0, keeps background 4 and sets the blink: 0xC0.
    // Colour 4 on 0x8F is below 16, so the blink goes off: 0x04.
    struct Case {
        TextAttribute before;
        int colour;
        TextAttribute after;
    } cases[] = {
        {0x07, 14, 0x0E}, {0x07, 143, 0x8F}, {0x8F, 4, 0x04},   {0x47, 15, 0x4F}, {0x47, 16, 0xC0},
        {0x10, 31, 0x9F}, {0x07, 0, 0x00},   {0x70, 255, 0xFF}, {0xF0, 1, 0x71},
    };
    for (const Case& c : cases) {
        currentAttribute = c.before;
        setForeground(c.colour);
        EXPECT_EQ(currentAttribute, c.after)
            << "before " << int(c.before) << " colour " << c.colour;
    }
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOffTheScreen) {
    struct Case {
        // The rows share one cursor and depend on their order: the first puts it at (80, 25) and
        // the next four must leave it there. A bad position is dropped whole, not clamped, or (5,
        // 26) would end at (5, 25).
        int x, y, expectX, expectY;
    } cases[] = {{80, 25, 80, 25}, {0, 5, 80, 25}, {81, 5, 80, 25}, {5, 0, 80, 25},
                 {5, 26, 80, 25},  {1, 1, 1, 1},   {-3, -3, 1, 1}};
    for (const Case& c : cases) {
        moveCursor(c.x, c.y);
        EXPECT_EQ(cursorX, c.expectX) << c.x << "," << c.y;
        EXPECT_EQ(cursorY, c.expectY) << c.x << "," << c.y;
    }
}

// Writes at chosen places: wrapping after column 80, scrolling below row 25, the
// four control bytes, and where the cursor ends up.
TEST_F(ConsoleTest, WritesWrapScrollAndActOnControlBytes) {
    // The wrap comes as soon as column 80 is written, not at the next character: "abc" from column
    // 79 puts c in column 1 of the next row and ends in column 2. Backspace only steps left, so in
    // "ab\bc" from column 10 the c replaces the b in column 11 and the cursor ends in column 12.
    struct Case {
        const char* name;
        int x, y;
        const char* text;
        int endX, endY;
        std::uint32_t scrolls;
    } cases[] = {
        {"plain", 10, 5, "abc", 13, 5, 0},
        {"wrap after column 80", 79, 5, "abc", 2, 6, 0},
        {"(80, 25) scrolls at once", 80, 25, "x", 1, 25, 1},
        {"carriage return", 10, 5, "ab\rc", 2, 5, 0},
        {"line feed keeps the column", 10, 5, "ab\nc", 13, 6, 0},
        {"line feed at row 25 scrolls", 10, 25, "\n", 10, 25, 1},
        {"backspace", 10, 5, "ab\bc", 12, 5, 0},
        {"backspace stops at column 1", 1, 5, "\b\bq", 2, 5, 0},
        {"bell writes nothing", 10, 5, "a\ab", 12, 5, 0},
    };
    for (const Case& c : cases) {
        startScriptedConsole();
        // Counting from here keeps the row independent of whatever the counter holds after a
        // start.
        const std::uint32_t before = scrollCount;
        moveCursor(c.x, c.y);
        putText(c.text);
        EXPECT_EQ(cursorX, c.endX) << c.name;
        EXPECT_EQ(cursorY, c.endY) << c.name;
        EXPECT_EQ(scrollCount - before, c.scrolls) << c.name;
    }
}

TEST_F(ConsoleTest, ScrollingMovesRowsUpAndBlanksTheLastInTheCurrentAttribute) {
    moveCursor(1, 2);
    setForeground(12);
    putText("second row");
    moveCursor(80, 25);
    setForeground(3);
    // Writing at (80, 25) scrolls at once, so the Z ends up in row 24 and the second row in row 1.
    // Moved cells keep their colours; only the new bottom row takes the current 0x03.
    putChar('Z');
    ExpectedScreen expected(0x07);
    expected.put(1, 1, "second row", 0x0C).put(80, 24, "Z", 0x03).fill(1, 25, 80, ' ', 0x03);
    EXPECT_TRUE(screensMatch(expected.cursor(1, 25), dumpScreen()));
}

TEST_F(ConsoleTest, ClearsUseTheCurrentAttribute) {
    moveCursor(1, 3);
    putText("keep this row");
    moveCursor(5, 3);
    setForeground(30); // light magenta... 14 blinking
    // The cell under the cursor is cleared too: columns 5 to 80 are 76 cells, in 0x8E because 30
    // is 16 + 14. The cursor stays where it was.
    clearToLineEnd();
    EXPECT_EQ(cursorX, 5);
    ExpectedScreen expected(0x07);
    expected.put(1, 3, "keep", 0x07).fill(5, 3, 76, ' ', 0x8E).cursor(5, 3);
    EXPECT_TRUE(screensMatch(expected, dumpScreen()));

    setForeground(9);
    clearScreen();
    EXPECT_TRUE(screensMatch(ExpectedScreen(0x09).cursor(1, 1), dumpScreen()));
}

TEST_F(ConsoleTest, PutLineAndPutNumber) {
    moveCursor(7, 4);
    putLine("ab");
    EXPECT_EQ(cursorX, 1);
    EXPECT_EQ(cursorY, 5);
    // The smallest long has no positive counterpart, so a putNumber that simply flipped the sign
    // would overflow on it. Its text depends on the width of long.
    struct Case {
        long n;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {50, "50"},
                 {-12, "-12"},
                 {1234567, "1234567"},
                 {std::numeric_limits<long>::min(),
                  sizeof(long) == 8 ? "-9223372036854775808" : "-2147483648"}};
    for (const Case& c : cases) {
        // Without the clear, digits of a longer number from an earlier row could stay behind. The
        // comparison covers 20 columns, blanks included, which is just enough for the longest text
        // here.
        moveCursor(1, 10);
        clearToLineEnd();
        putNumber(c.n);
        EXPECT_EQ(rowText(10, 1, 20), (std::string(c.text) + std::string(20, ' ')).substr(0, 20));
    }
}

TEST_F(ConsoleTest, PauseAdvancesTheClockAndLeavesKeysQueued) {
    typeKeys("x", 100);
    pauseMs(3000);
    EXPECT_EQ(virtualNowMs(), 3000);
    ASSERT_EQ(pauseLog().size(), 1u);
    EXPECT_EQ(pauseLog()[0].milliseconds, 3000);
    EXPECT_EQ(readKey(), 'x');
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCode) {
    typeExtendedKey(72);
    typeKeys("a");
    typeExtendedKey(59);
    // An extended key takes two reads. A caller that stops at the 0 gets the scan code as its next
    // character, and 72 would then look like an 'H'.
    EXPECT_EQ(readKey(), 0);
    EXPECT_EQ(readKey(), 72);
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(readKey(), 0);
    EXPECT_EQ(readKey(), 59);
    EXPECT_EQ(cursorX, 1); // no echo
    EXPECT_EQ(characterAt(1, 1), ' ');
}

// ---- The line read ---------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string keys;
    std::string result;  // the Text40 returned
    std::string echoRow; // row 5 from column 1, as left on the screen
};

TEST_F(ConsoleTest, ReadLineEditsAndEchoes) {
    // "Bois" loses two letters and gains "se", which makes "Bose". The literal with the control
    // keys is split because "\x1ab" would be read as one hex escape. With 45 letters the screen
    // shows them all, while the returned text stops at 40.
    const LineCase cases[] = {
        {"plain", "Boise\r", "Boise", "Boise"},
        {"Enter alone", "\r", "", ""},
        {"backspace", "Bois\b\bse\r", "Bose", "Bose"},
        {"backspace on empty", "\b\bab\r", "ab", "ab"},
        {"escape clears all", "wrong\x1bright\r", "right", "right"},
        {"control keys ignored",
         "a\x01\x09\x1a"
         "b\r",
         "ab", "ab"},
        {"blanks kept", "  a  \r", "  a  ", "  a  "},
        {"high bytes", "\x82\xff\r", "\x82\xff", "\x82\xff"},
        {"45 kept as 40", std::string(45, 'q') + "\r", std::string(40, 'q'), std::string(45, 'q')},
    };
    for (const LineCase& c : cases) {
        startScriptedConsole();
        typeKeys(c.keys);
        moveCursor(1, 5);
        setForeground(14);
        const Text40 line = readLine(40);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.chars), line.length), c.result)
            << c.name;
        // Padding to the full 80 columns makes the test fail if an erased character is still on
        // the screen.
        std::string expectedRow = c.echoRow + std::string(80 - c.echoRow.size(), ' ');
        EXPECT_EQ(rowText(5), expectedRow) << c.name;
        EXPECT_EQ(cursorX, 1) << c.name;
        EXPECT_EQ(cursorY, 6) << c.name;
        for (std::size_t x = 1; x <= c.echoRow.size(); ++x)
            EXPECT_EQ(attributeAt(int(x), 5), 0x0E) << c.name;
    }
}

TEST_F(ConsoleTest, ReadLineTakesAtMost126AndErasesAcrossRows) {
    // From column 43 the echo fills 38 cells of row 20, 80 of row 21 and 8 of row 22, 126 in all.
    // The blank in column 9 shows that the last four letters were refused.
    typeKeys(std::string(130, 'w') + "\r");
    moveCursor(43, 20);
    const Text40 line = readLine(40);
    EXPECT_EQ(line.length, 40);
    EXPECT_EQ(rowText(20, 43), std::string(38, 'w'));
    EXPECT_EQ(rowText(21), std::string(80, 'w'));
    EXPECT_EQ(rowText(22, 1, 9), std::string(8, 'w') + " ");
    EXPECT_EQ(scrollCount, 0u);

    // Backspaces walk back over the row boundary; Esc removes the rest.
    startScriptedConsole();
    // From column 60, 21 letters fit in row 10 and 19 go to row 11. The three backspaces leave 16
    // there, and Esc has to erase those and then the 21 above, so that "ok" starts at column 60
    // again.
    typeKeys(std::string(40, 'a') + std::string(3, '\b') + "\x1b" + "ok\r");
    moveCursor(60, 10);
    const Text40 second = readLine(40);
    EXPECT_EQ(second, Text40("ok"));
    EXPECT_EQ(rowText(10, 60, 62), "ok ");
    EXPECT_EQ(rowText(11), std::string(80, ' '));
}

TEST_F(ConsoleTest, ReadLineDropsAPendingScanCodeAndIgnoresExtendedKeys) {
    typeExtendedKey(75);
    // Only the 0 is read here, so 75 is still pending when the line read begins. If it were not
    // dropped, the line would start with a 'K'.
    EXPECT_EQ(readKey(), 0);
    typeExtendedKey(77);
    typeKeys("hi\r");
    const Text40 line = readLine(40);
    EXPECT_EQ(line, Text40("hi"));
    EXPECT_EQ(rowText(1, 1, 3), "hi ");
}

TEST_F(ConsoleTest, EchoAtTheBottomScrollsAndBackspaceStillFindsIt) {
    // The a at (80, 25) scrolls to row 24 and the b lands at (1, 25), where the backspace blanks
    // it. Enter scrolls once more, which leaves the a in row 23 and the blanked cell in row 24.
    typeKeys("ab\b\r");
    moveCursor(80, 25);
    const Text40 line = readLine(40);
    EXPECT_EQ(line, Text40("a"));
    EXPECT_EQ(scrollCount, 2u); // one for the echo at (80, 25), one for Enter
    EXPECT_EQ(characterAt(80, 23), 'a');
    EXPECT_EQ(characterAt(1, 24), ' ');
}

// The line editor on its own: each key, the state it leaves and what the echo must do.
TEST(LineEditorTest, KeysAndTheirEffects) {
    // A key is its character and its scan code. Characters from 32 up are appended and 31 is
    // ignored. A full line of 126 refuses more letters but still takes a backspace, and erasing an
    // empty line is ignored, so no echo is undone that was never made.
    struct Case {
        int lengthBefore;
        KeyPress key;
        LineEdit edit;
        int lengthAfter;
    } cases[] = {
        {0, {'a', 0}, LineEdit::append, 1},     {3, {' ', 0}, LineEdit::append, 4},
        {3, {255, 0}, LineEdit::append, 4},     {3, {8, 14}, LineEdit::eraseLast, 2},
        {0, {8, 14}, LineEdit::ignore, 0},      {3, {27, 1}, LineEdit::eraseAll, 0},
        {0, {27, 1}, LineEdit::ignore, 0},      {3, {13, 28}, LineEdit::finish, 3},
        {3, {0, 72}, LineEdit::ignore, 3},      {3, {9, 15}, LineEdit::ignore, 3},
        {3, {31, 0}, LineEdit::ignore, 3},      {125, {'z', 0}, LineEdit::append, 126},
        {126, {'z', 0}, LineEdit::ignore, 126}, {126, {8, 14}, LineEdit::eraseLast, 125},
    };
    for (const Case& c : cases) {
        LineEditor editor;
        // The line is filled directly, so a row's starting length does not rest on the appends
        // being tested.
        for (int i = 0; i < c.lengthBefore; ++i)
            editor.chars[editor.length++] = 'x';
        EXPECT_EQ(editLine(editor, c.key), c.edit)
            << "length " << c.lengthBefore << " key " << int(c.key.character);
        EXPECT_EQ(editor.length, c.lengthAfter);
        // Only an append stores a character; without this condition the rows that end with length
        // 0 would read index -1.
        if (c.edit == LineEdit::append) {
            EXPECT_EQ(editor.chars[c.lengthAfter - 1], c.key.character);
        }
    }
}

// ---- The break key -------------------------------------------------------------------

TEST_F(ConsoleTest, BreakAtAKeyReadWritesCaretCAndExits255) {
    moveCursor(5, 7);
    typeBreak();
    typeKeys("more keys");
    // The read never returns to its caller: the break ends the program, and runScripted turns that
    // into a status. The keys typed after the break are thrown away.
    const int status = runScripted([] { readKey(); });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(rowText(7, 5, 6), "^C");
    EXPECT_EQ(cursorX, 1);
    EXPECT_EQ(cursorY, 8);
    EXPECT_EQ(keysWaiting(), 0);
}

TEST_F(ConsoleTest, BreakDuringAPauseEndsItAndTheNextWriteExits) {
    typeBreak(1000);
    // The pause stops at 1000 of its 3333 ms and returns normally. It is putText that exits,
    // before its first character, so "^C" stands at the start of the row.
    const int status = runScripted([] {
        pauseMs(3333);
        putText("never written");
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(virtualNowMs(), 1000);
    EXPECT_EQ(rowText(1, 1, 3), "^C ");
}

TEST_F(ConsoleTest, BreakDuringALineReadExits) {
    typeKeys("Bos");
    typeBreak(10);
    // The break does not hand back the partial line. Its "^C" follows the three echoed letters, in
    // columns 4 and 5.
    const int status = runScripted([] { readLine(40); });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(rowText(1, 1, 6), "Bos^C ");
}

} // namespace
