// The run's table of won games (the order and the ten-row limit) and the high-scores
// screen that shows it, run on the scripted device.
#include "console/console.h"
#include "frontend/high_scores.h"
#include "frontend/startup.h"
#include "play/percent_bar.h"
#include "play/player.h"
#include "play/won_games.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The last field is 50 for each contest, so a case can vary contests and that field together while
// right, wrong and ms stay equal.
WonGame won(const char* player, double right, double wrong, std::uint64_t ms,
            std::uint32_t contests = 1) {
    return WonGame{Text40(player), right, wrong, ms, contests, 50 * contests};
}

std::string playerOf(const WonGame& game) {
    return std::string(game.player.chars, game.player.chars + game.player.length);
}

// Joins only the first count rows in table order, so one string such as "a x b" checks order, row
// count and membership together.
std::string playersOf(const WonGamesTable& table) {
    std::string players;
    for (int i = 0; i < table.count; ++i)
        players += (i > 0 ? " " : "") + playerOf(table.games[i]);
    return players;
}

// ---- The table ---------------------------------------------------------------------------

TEST(WonGamesTest, MinutesAndSecondsDropThePartSecond) {
    // The times sit on both sides of a carry: 59'999 ms is still 0:59, 60'000 ms is 1:00. Minutes
    // do not carry into hours, so 6'000'000 ms gives 100.
    struct Case {
        std::uint64_t ms, minutes;
        int seconds;
    } cases[] = {{0, 0, 0},      {999, 0, 0},      {1000, 0, 1},        {59'999, 0, 59},
                 {60'000, 1, 0}, {371'000, 6, 11}, {6'000'000, 100, 0}, {3'599'999, 59, 59}};
    for (const Case& c : cases) {
        const MinutesSeconds time = minutesSeconds(c.ms);
        EXPECT_EQ(time.minutes, c.minutes) << c.ms;
        EXPECT_EQ(time.seconds, c.seconds) << c.ms;
    }
}

// Each case starts from the games already there and inserts one more.
TEST(WonGamesTest, InsertionKeepsTheBestFirstAndTenAtMost) {
    // Must stay in ranking order, because the cases copy it straight into the table. Right plus
    // wrong runs from 50 for a to 59 for j, and j's longer time lets a game with the same 59
    // answers beat it on time alone.
    const std::vector<WonGame> ten = {won("a", 50, 0, 100'000), won("b", 50, 1, 100'000),
                                      won("c", 51, 1, 100'000), won("d", 52, 1, 100'000),
                                      won("e", 53, 1, 100'000), won("f", 54, 1, 100'000),
                                      won("g", 55, 1, 100'000), won("h", 56, 1, 100'000),
                                      won("i", 57, 1, 100'000), won("j", 58, 1, 200'000)};
    // rank is the 1-based place that insertWonGame returns, or 0 for a game not kept. Against the
    // full table, 59 answers in 200'000 ms only tie with j and give 0, while 199'999 ms take place
    // 10 and push j out.
    struct Case {
        const char* what;
        std::vector<WonGame> before;
        WonGame inserted;
        int rank;
        std::string after;
    } cases[] = {
        {"into an empty table", {}, won("x", 60, 5, 1000), 1, "x"},
        {"fewer answers go first", {won("a", 60, 5, 1000)}, won("x", 55, 5, 9000), 1, "x a"},
        {"more answers go after", {won("a", 60, 5, 1000)}, won("x", 60, 6, 500), 2, "a x"},
        {"right and wrong count alike", {won("a", 60, 5, 1000)}, won("x", 64, 0, 900), 1, "x a"},
        {"as many answers in less time go first",
         {won("a", 60, 5, 1000), won("b", 60, 5, 3000)},
         won("x", 61, 4, 2000),
         2,
         "a x b"},
        {"contests and their answers do not count",
         {won("a", 60, 5, 1000, 3)},
         won("x", 60, 5, 1000, 1),
         2,
         "a x"},
        {"a tie goes after the earlier game",
         {won("a", 60, 5, 1000), won("b", 70, 5, 1000)},
         won("x", 60, 5, 1000),
         2,
         "a x b"},
        {"the tenth place is still taken", std::vector<WonGame>(ten.begin(), ten.end() - 1),
         won("x", 70, 0, 0), 10, "a b c d e f g h i x"},
        {"a better eleventh pushes the last out", ten, won("x", 51, 0, 0), 2,
         "a x b c d e f g h i"},
        {"a worse eleventh is left out", ten, won("x", 58, 1, 200'000), 0, "a b c d e f g h i j"},
        {"one that beats only the last takes its place", ten, won("x", 58, 1, 199'999), 10,
         "a b c d e f g h i x"},
    };
    for (const Case& c : cases) {
        WonGamesTable table{};
        // These rows bypass insertWonGame, so before must already be ranked and hold ten games at
        // most.
        for (const WonGame& game : c.before)
            table.games[table.count++] = game;
        EXPECT_EQ(insertWonGame(table, c.inserted), c.rank) << c.what;
        EXPECT_EQ(playersOf(table), c.after) << c.what;
    }
}

// ---- The screen ----------------------------------------------------------------------------

class HighScoresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startScriptedConsole();
        // wonGames outlives a single test, so it is emptied here and again in TearDown, which
        // keeps rows out of tests that run later.
        wonGames = WonGamesTable{};
    }
    void TearDown() override { wonGames = WonGamesTable{}; }
};

// The header as the menu draws it, the headings and the rule, and the closing lines.
ExpectedScreen highScoresFrame() {
    // Draws the header on the scripted console and dumps it, so the console is no longer fresh
    // afterwards. Callers start it again, and only then type keys and run the screen.
    startScriptedConsole();
    clearScreen();
    drawHeader();
    ExpectedScreen screen(dumpScreen());
    screen.put(35, 4, "High Scores", 0x0F);
    screen.put(1, 6, "  #  Player", 0x07).put(47, 6, "Right", 0x07).put(53, 6, "Wrong", 0x07);
    screen.put(62, 6, "%", 0x07).put(66, 6, "Time", 0x07).put(72, 6, "Contests", 0x07);
    screen.fill(1, 7, 79, 196, 0x07);
    screen.put(6, 20, "Kept in memory only: this table lasts until you quit.", 0x08);
    screen.put(23, 24, "Press any key to return to the menu", 0x07);
    // The prompt starts in column 23 and has 35 characters, so the cursor rests in column 58.
    return screen.cursor(58, 24);
}

// One row of the table: rank, name, right, wrong, percentage, time and contests, each
// right-aligned to its heading but the name.
void putGameRow(ExpectedScreen& screen, int y, const std::string& rank, const std::string& name,
                const std::string& right, const std::string& wrong, const std::string& percent,
                const std::string& time, const std::string& contests,
                TextAttribute nameAttribute = 0x0D) {
    // Each right-aligned start is one past the field's last column minus the text length. "10."
    // starts in column 1 and "1." in column 2, both ending in column 3; "100%" starts in column 59
    // and ends under the % in column 62.
    screen.put(4 - int(rank.size()), y, rank, 0x0E).put(6, y, name, nameAttribute);
    screen.put(52 - int(right.size()), y, right, 0x0A).put(58 - int(wrong.size()), y, wrong, 0x0C);
    screen.put(63 - int(percent.size()), y, percent, 0x0F);
    screen.put(70 - int(time.size()), y, time, 0x0B);
    screen.put(80 - int(contests.size()), y, contests, 0x07);
}

TEST_F(HighScoresTest, EmptyTableSaysSo) {
    ExpectedScreen expected = highScoresFrame();
    expected.put(6, 8, "No game won yet: reach level 50 and beat THUNDERGRUMBLES!", 0x07);
    startScriptedConsole();
    typeKeys("x");
    // -1 is the result for a screen that returned by itself; a script that ends at a key wait
    // gives -2 instead.
    ASSERT_EQ(runScripted(showHighScores), -1);
    EXPECT_TRUE(screensMatch(expected, dumpScreen()));
    EXPECT_EQ(keysWaiting(), 0);
}

TEST_F(HighScoresTest, TenRowsBestFirstWithTheirFigures) {
    ExpectedScreen expected = highScoresFrame();
    startScriptedConsole();
    const std::string longName(40, 'N');
    // Inserted worst first, so that the screen's order comes from the ranking alone.
    for (int i = 11; i >= 0; --i)
        insertWonGame(wonGames,
                      won(i == 0 ? longName.c_str() : ("Player " + std::to_string(i)).c_str(),
                          50 + i, i == 0 ? 0 : 7, 60'000 * std::uint64_t(i) + 5'000, 1 + i));
    // Twelve games went in, with totals of 50 for i = 0 and 57 + i for the others, so 10 and 11
    // are the ones pushed out and players 0 to 9 stay.
    ASSERT_EQ(wonGames.count, 10);
    putGameRow(expected, 8, "1.", longName, "50", "0", "100%", "0:05", "1");
    for (int i = 1; i <= 9; ++i) {
        const int right = 50 + i;
        // Asks percentShown instead of writing the figure out, so the loop checks that the screen
        // agrees with that function.
        const int percent = percentShown(right, 7).number;
        putGameRow(expected, 8 + i, std::to_string(i + 1) + ".", "Player " + std::to_string(i),
                   std::to_string(right), "7", std::to_string(percent) + "%",
                   std::to_string(i) + ":05", std::to_string(1 + i));
    }
    typeKeys("\r");
    ASSERT_EQ(runScripted(showHighScores), -1);
    EXPECT_TRUE(screensMatch(expected, dumpScreen()));
}

TEST_F(HighScoresTest, EmptyNameIsListedAsNoName) {
    ExpectedScreen expected = highScoresFrame();
    startScriptedConsole();
    insertWonGame(wonGames, won("", 50, 2, 125'000, 2));
    // 125'000 ms is 2:05, and 50 of 52 answers is 96.15 percent, shown as 96%. The replacement
    // text has attribute 0x08 instead of the 0x0D of a real name.
    putGameRow(expected, 8, "1.", "(no name)", "50", "2", "96%", "2:05", "2", 0x08);
    typeKeys("x");
    ASSERT_EQ(runScripted(showHighScores), -1);
    EXPECT_TRUE(screensMatch(expected, dumpScreen()));
}

// A key without a character is one key press: its scan code is not left for the menu.
TEST_F(HighScoresTest, OneKeyReturnsToTheMenuWhichDrawsItselfAgain) {
    for (bool extended : {false, true}) {
        SetUp();
        playerName = Text40("Al");
        // The 4 opens the table, the next key leaves it and the 5 quits the menu. If the scan code
        // were left over and taken as a 3, the countdown of that screen would show up in pauseLog.
        typeKeys("4");
        if (extended)
            typeExtendedKey('3'); // a scan code that would start the capitals screen
        else
            typeKeys("y");
        typeKeys("5");
        EXPECT_EQ(runScripted(runMainMenu), -1) << extended;
        EXPECT_TRUE(pauseLog().empty()) << extended; // no information screen ran
        EXPECT_EQ(keysWaiting(), 0) << extended;
    }
}

} // namespace
