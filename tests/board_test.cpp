// The board: its picture cell for cell, and the fields that change after an answer
// (level, verdicts with their counts and pause, the track marker).
#include "console/console.h"
#include "play/board.h"
#include "tests/game_support.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixture that puts a freshly drawn board on a cleared, scripted console. Tests of a single field
// compare the whole screen with freshBoardScreen() plus the expected change, so a stray write
// elsewhere fails too.
class BoardTest : public ::testing::Test {
  protected:
    // The table-driven tests also call this directly at the start of a round, so no case inherits
    // the screen of the one before.
    void SetUp() override {
        startScriptedConsole();
        clearScreen();
        showBoard();
    }
};

TEST_F(BoardTest, PictureMatchesTheCellTableAndLeavesCursorAndColour) {
    startScriptedConsole();
    clearScreen();
    moveCursor(5, 7);
    // 13 is the colour and the added 16 asks for blinking, which gives attribute 0x8D: 0x80 for
    // the blink and 0x0D for the colour. Cursor and colour are set before showBoard() to show that
    // it puts both back.
    setForeground(13 + 16);
    showBoard();
    EXPECT_TRUE(screensMatch(freshBoardScreen().cursor(5, 7), dumpScreen()));
    EXPECT_EQ(currentAttribute, 0x8D);
    // The notices start right at their columns.
    EXPECT_NE(characterAt(11, 2), ' ');
    EXPECT_NE(characterAt(15, 4), ' ');
}

TEST_F(BoardTest, PictureCoversOnlyItsCells) {
    // Over a screen of shaded cells in another colour, every cell outside the table stays.
    startScriptedConsole();
    for (ScreenCell& cell : cellBuffer)
        cell = ScreenCell{0xB1, 0x43};
    showBoard();
    const ScreenDump board = freshBoardScreen().dump;
    for (int y = 1; y <= screenRows; ++y)
        for (int x = 1; x <= screenColumns; ++x) {
            // A blank in colour 7 on 0 is how the expected dump shows a cell the board never
            // writes. Dump rows and columns count from 0, screen coordinates from 1.
            const bool untouchedInTable = board.text[y - 1][x - 1] == ' ' &&
                                          board.foreground[y - 1][x - 1] == '7' &&
                                          board.background[y - 1][x - 1] == '0';
            if (untouchedInTable) {
                EXPECT_EQ(characterAt(x, y), 0xB1) << x << "," << y;
                EXPECT_EQ(attributeAt(x, y), 0x43) << x << "," << y;
            } else {
                EXPECT_NE(characterAt(x, y), 0xB1) << x << "," << y;
            }
        }
}

// The field is two cells wide. Going from 10 to 9 must write "9 ", because a lone "9" would leave
// the old zero and read 90.
TEST_F(BoardTest, LevelFieldShowsExactlyTheCurrentLevel) {
    struct Case {
        int before, level;
        const char* field;
    } cases[] = {{0, 0, "0 "}, {0, 1, "1 "}, {10, 9, "9 "}, {9, 10, "10"}, {49, 50, "50"}};
    for (const Case& c : cases) {
        SetUp();
        showLevel(std::uint8_t(c.before));
        // A different colour is set first, so the expected 0x0F can only come from showLevel()
        // itself.
        setForeground(4);
        showLevel(std::uint8_t(c.level));
        ExpectedScreen expected = freshBoardScreen().put(8, 16, c.field, 0x0F).cursor(10, 16);
        EXPECT_TRUE(screensMatch(expected, dumpScreen())) << c.before << " to " << c.level;
    }
}

TEST_F(BoardTest, TrackMarkerStandsAtColumnFourteenPlusLevel) {
    struct Case {
        int level;
        int column; // 0: no marker
    } cases[] = {{0, 14}, {1, 15}, {25, 39}, {49, 63}, {50, 0}};
    for (const Case& c : cases) {
        SetUp();
        drawTrackMarker(30); // a marker elsewhere, to be taken away
        drawTrackMarker(std::uint8_t(c.level));
        // Columns 14 to 80 (67 cells) are expected blank in 0x0A before the one marker is put in,
        // so the marker left at column 44 by level 30 must be gone. At level 50 the track stays
        // empty and the cursor rests at column 14.
        ExpectedScreen expected = freshBoardScreen().fill(14, 24, 67, ' ', 0x0A);
        if (c.column != 0)
            expected.fill(c.column, 24, 1, 2, 0x0A).cursor(c.column + 1, 24);
        else
            expected.cursor(14, 24);
        EXPECT_TRUE(screensMatch(expected, dumpScreen())) << "level " << c.level;
    }
}

struct VerdictCase {
    bool right;
    double count;
    const char* message;
    // Column of the count on row 16; the message itself goes to column 14 of row 20.
    int column;
    TextAttribute colour;
    const char* shown;
};

const VerdictCase verdictCases[] = {
    {true, 1, "You may pass !!", 32, 0x0A, "1"},
    {true, 10, "You may pass !!", 32, 0x0A, "10"},
    {false, 1, "You are not going anywhere !!", 56, 0x0C, "1"},
    {false, 123, "You are not going anywhere !!", 56, 0x0C, "123"},
};

// The verdict functions print at the current cursor in the current colour, so both are set here
// first. Foreground 143 gives attribute 0x8F, blinking white.
void showVerdictAsTheLoopDoes(const VerdictCase& c) {
    moveCursor(14, 20);
    setForeground(143);
    if (c.right)
        showRightVerdict(c.count);
    else
        showWrongVerdict(c.count);
}

TEST_F(BoardTest, VerdictBlinksThroughItsPauseBeforeTheCountChanges) {
    for (const VerdictCase& c : verdictCases) {
        // A break half-way through the pause shows the screen as it stands during it.
        SetUp();
        // The pause lasts 3000 ms, so a break at 1500 ms stops the call inside it. runScripted()
        // then returns 255, and the count must still be the old one; a call that runs to its end
        // returns -1.
        typeBreak(1500);
        EXPECT_EQ(runScripted([&] { showVerdictAsTheLoopDoes(c); }), 255) << c.message;
        ExpectedScreen during = freshBoardScreen().put(14, 20, c.message, 0x8F);
        during.put(1, 21, "^C", 0x8F).cursor(1, 22);
        EXPECT_TRUE(screensMatch(during, dumpScreen())) << c.message << " " << c.count;

        SetUp();
        EXPECT_EQ(runScripted([&] { showVerdictAsTheLoopDoes(c); }), -1);
        ASSERT_EQ(pauseLog().size(), 1u);
        EXPECT_EQ(pauseLog()[0].startMs, 0);
        EXPECT_EQ(pauseLog()[0].milliseconds, 3000);
        // The cursor ends just after the count: "123" from column 56 leaves it at 59.
        const int end = c.column + int(std::string(c.shown).size());
        ExpectedScreen after = freshBoardScreen().put(14, 20, c.message, 0x8F);
        after.put(c.column, 16, c.shown, c.colour).cursor(end, 16);
        EXPECT_TRUE(screensMatch(after, dumpScreen())) << c.message << " " << c.count;
    }
}

} // namespace
