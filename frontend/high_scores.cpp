// The high-scores screen: the games won in this run, best first, under the header,
// until a key takes the player back to the menu.
#include "frontend/high_scores.h"

#include "console/console.h"
#include "play/percent_bar.h"
#include "play/player.h"
#include "play/won_games.h"

namespace {

constexpr int titleRow = 4;
constexpr int headingRow = 6;
constexpr int ruleRow = 7;
constexpr int firstGameRow = 8;
constexpr int noticeRow = 20;
constexpr int keyRow = 24;

// Where each column starts; numbers stand right-aligned to the end of their heading.
constexpr int rankEnd = 3;
constexpr int nameColumn = 6;
constexpr int rightEnd = 51;
constexpr int wrongEnd = 57;
constexpr int percentEnd = 62;
constexpr int timeEnd = 69;
constexpr int contestsEnd = 79;

constexpr int colourTitle = 15;
constexpr int colourHeading = 7;
constexpr int colourNotice = 8;
constexpr int colourRank = 14;
constexpr int colourName = 13;
constexpr int colourNoName = 8;
constexpr int colourRight = 10;
constexpr int colourWrong = 12;
constexpr int colourPercent = 15;
constexpr int colourTime = 11;
constexpr int colourContests = 7;
constexpr std::uint8_t ruleCharacter = 196;

void putAt(int x, int y, int colour, const char* text) {
    setForeground(colour);
    moveCursor(x, y);
    putText(text);
}

int digitsOf(unsigned long value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// A whole number that ends at column `end` of row y, with `suffix` after it.
void putNumberEndingAt(int end, int y, int colour, unsigned long value, const char* suffix = "") {
    int width = digitsOf(value);
    for (const char* c = suffix; *c != '\0'; ++c)
        ++width;
    setForeground(colour);
    moveCursor(end - width + 1, y);
    putNumber(long(value));
    putText(suffix);
}

// Minutes and two-digit seconds, "12:05", ending at column `end`.
void putTimeEndingAt(int end, int y, std::uint64_t elapsedMs) {
    const MinutesSeconds time = minutesSeconds(elapsedMs);
    const char seconds[] = {':', char('0' + time.seconds / 10), char('0' + time.seconds % 10),
                            '\0'};
    putNumberEndingAt(end, y, colourTime, time.minutes, seconds);
}

void drawHeadings() {
    putAt(35, titleRow, colourTitle, "High Scores");
    putAt(1, headingRow, colourHeading, "  #  Player");
    putAt(rightEnd - 4, headingRow, colourHeading, "Right");
    putAt(wrongEnd - 4, headingRow, colourHeading, "Wrong");
    putAt(percentEnd, headingRow, colourHeading, "%");
    putAt(timeEnd - 3, headingRow, colourHeading, "Time");
    putAt(contestsEnd - 7, headingRow, colourHeading, "Contests");
    moveCursor(1, ruleRow);
    for (int x = 1; x <= contestsEnd; ++x)
        putChar(ruleCharacter);
}

void drawWonGame(int rank, const WonGame& game, int y) {
    putNumberEndingAt(rankEnd, y, colourRank, unsigned(rank), ".");
    moveCursor(nameColumn, y);
    // A player who gave no name still has a row that can be read.
    if (game.player.length > 0) {
        setForeground(colourName);
        putText(game.player);
    } else {
        setForeground(colourNoName);
        putText("(no name)");
    }
    putNumberEndingAt(rightEnd, y, colourRight, (unsigned long)(game.rightCount));
    putNumberEndingAt(wrongEnd, y, colourWrong, (unsigned long)(game.wrongCount));
    putNumberEndingAt(percentEnd, y, colourPercent,
                      unsigned(percentShown(game.rightCount, game.wrongCount).number), "%");
    putTimeEndingAt(timeEnd, y, game.elapsedMs);
    putNumberEndingAt(contestsEnd, y, colourContests, game.contestsTried);
}

} // namespace

void showHighScores() {
    setForeground(colourHeading);
    clearScreen();
    drawHeader();
    drawHeadings();
    if (wonGames.count == 0)
        putAt(nameColumn, firstGameRow, colourHeading,
              "No game won yet: reach level 50 and beat THUNDERGRUMBLES!");
    for (int i = 0; i < wonGames.count; ++i)
        drawWonGame(i + 1, wonGames.games[i], firstGameRow + i);
    putAt(nameColumn, noticeRow, colourNotice,
          "Kept in memory only: this table lasts until you quit.");
    putAt(23, keyRow, colourHeading, "Press any key to return to the menu");
    // A key without a character comes as two codes; both belong to this one key press.
    if (readKey() == 0) readKey();
}
