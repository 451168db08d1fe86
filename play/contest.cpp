// The final contest with THUNDERGRUMBLES, the journey it ends, and the victory screen:
// fifty questions in a shuffled order on a screen of its own, judged like the game's.
#include "play/contest.h"

#include "console/console.h"
#include "console/device.h"
#include "console/image.h"
#include "content/contest_image.h"
#include "play/game.h"
#include "play/percent_bar.h"
#include "play/player.h"
#include "play/random.h"
#include "play/won_games.h"
#include "record/record.h"

Journey journey = {};
std::uint8_t contestOrder[stateCount] = {};

// ---- The journey --------------------------------------------------------------------

void startJourney() {
    journey = Journey{};
    journey.startMs = deviceClockMs();
}

void noteMissedState(const Text40& state) {
    const int row = stateRowOf(state);
    if (row >= 0) journey.missed[row] = true;
}

int stateRowOf(const Text40& state) {
    for (int row = 0; row < stateCount; ++row)
        if (state == Text40(stateCapitals[row].state)) return row;
    return -1;
}

// ---- The order of the questions ---------------------------------------------------------

void shuffleStateRows(std::uint8_t (&rows)[stateCount]) {
    for (int i = 0; i < stateCount; ++i)
        rows[i] = std::uint8_t(i);
    // Each place from the last down takes a row drawn from those not yet placed.
    for (int i = stateCount - 1; i > 0; --i) {
        const auto j = int(drawRandom(std::uint32_t(i + 1)));
        const std::uint8_t kept = rows[i];
        rows[i] = rows[j];
        rows[j] = kept;
    }
}

namespace {

// ---- Places and colours --------------------------------------------------------------

constexpr int textColumn = 14; // as in the game, the questions and verdicts start here
constexpr int nameColumn = 26; // after the picture's "Challenger:"
constexpr int nameRow = 10;
constexpr int progressRow = 14;
constexpr int trackRow = 15; // the picture's fifty dots, columns 14 to 63
constexpr int questionRow = 20;
constexpr int lastAnswerRow = 22; // the longest answer's echo ends on row 22

constexpr int colourName = 13;
constexpr int colourProgress = 15;
constexpr int colourState = 14;
constexpr int colourAnswered = 10;
constexpr int colourWrong = 12;
constexpr int colourNaming = 15;
constexpr int colourCapital = 14;
constexpr int colourVerdict = 143; // white, blinking

constexpr Text40 keeperName("THUNDERGRUMBLES"); // the opponent of every contest question

constexpr std::uint8_t answeredMark = 0xFE; // a small square over the track's dot
constexpr int rightPauseMs = 1000;
constexpr int wrongPauseMs = 3000;

void putAt(int x, int y, int colour, const char* text) {
    setForeground(colour);
    moveCursor(x, y);
    putText(text);
}

// ---- The contest screen ------------------------------------------------------------------

void showContestScreen() {
    clearScreen();
    uncrunchImage(contestImage.bytes, contestImage.length, 0);
    setForeground(colourName);
    moveCursor(nameColumn, nameRow);
    putText(playerName);
}

void showProgress(int number) {
    setForeground(colourProgress);
    moveCursor(textColumn, progressRow);
    putText("Capital ");
    putNumber(number);
    putText(" of ");
    putNumber(stateCount);
}

// The question as the game writes it, and the answer read in white after it.
void askContestQuestion(const StateCapital& question) {
    stateName = Text40(question.state);
    capitalName = Text40(question.capital);
    askCapitalOfState();
    readAnswer();
}

// The question, the echo and whatever a long answer ran onto the rows below go.
void clearAnswerRows() {
    moveCursor(textColumn, questionRow);
    clearToLineEnd();
    for (int row = questionRow + 1; row <= lastAnswerRow; ++row) {
        moveCursor(1, row);
        clearToLineEnd();
    }
}

void showRightAnswer(int number) {
    putAt(textColumn, questionRow, colourVerdict, "Right !! THUNDERGRUMBLES grumbles...");
    setForeground(colourAnswered);
    moveCursor(textColumn + number - 1, trackRow);
    putChar(answeredMark);
    pauseMs(rightPauseMs);
}

void showWrongAnswer() {
    putAt(textColumn, questionRow, colourWrong, "Wrong !! ");
    setForeground(colourNaming);
    putText("The capital of ");
    setForeground(colourCapital);
    putText(stateName);
    setForeground(colourNaming);
    putText(" is ");
    setForeground(colourCapital);
    putText(capitalName);
    setForeground(colourNaming);
    putText(".");
    putAt(textColumn, questionRow + 1, colourVerdict, "Back to the start you go !!");
    pauseMs(wrongPauseMs);
}

// ---- The victory screen ----------------------------------------------------------------

// The time and the rank first, then what was answered on the way to the goal beside what
// was answered in the contests, each figure under the heading of what it counts.
constexpr int firstFiguresRow = 9;
constexpr int sectionRow = 10;
constexpr int leftColumn = 14;
constexpr int rightColumn = 46;
constexpr int valueOffset = 17;  // from a label's column to its value's
constexpr int sectionIndent = 2; // the labels under a heading
constexpr int colourLabel = 7;
constexpr int colourValue = 15;
constexpr int colourTime = 11;
constexpr int colourRank = 14;
constexpr int colourHeading = 15;

constexpr int missedHeadingRow = 15;
constexpr int missedFirstRow = 16;
constexpr int missedRows = 8; // rows 16 to 23
constexpr int missedColumns[] = {14, 47};
constexpr int missedSlots = missedRows * 2;
constexpr int capitalOffset = 15; // the longest state has 14 characters

// A label, and its value's colour set with the cursor where the value goes.
void putLabel(int column, int row, const char* label, int valueColour) {
    putAt(column, row, colourLabel, label);
    setForeground(valueColour);
    moveCursor(column + valueOffset, row);
}

void putFigure(int column, int row, const char* label, int valueColour, long value) {
    putLabel(column, row, label, valueColour);
    putNumber(value);
}

void showFigures(const WonGame& game, int rank) {
    const MinutesSeconds time = minutesSeconds(game.elapsedMs);
    putFigure(leftColumn, firstFiguresRow, "Time taken:", colourTime, long(time.minutes));
    putText(" min ");
    putNumber(time.seconds);
    putText(" s");
    putLabel(rightColumn, firstFiguresRow, "High-score rank:", colourRank);
    if (rank > 0)
        putNumber(rank);
    else
        putText("not in the top 10");

    const int way = leftColumn + sectionIndent;
    putAt(leftColumn, sectionRow, colourHeading, "On the way to the goal:");
    putFigure(way, sectionRow + 1, "Right answers:", colourAnswered, long(game.rightCount));
    putFigure(way, sectionRow + 2, "Wrong answers:", colourWrong, long(game.wrongCount));
    putFigure(way, sectionRow + 3, "Answered right:", colourValue,
              percentShown(game.rightCount, game.wrongCount).number);
    putText("%");

    // Every contest before the won one ended at its one wrong answer.
    const int contests = rightColumn + sectionIndent;
    const std::uint32_t lost = game.contestsTried > 0 ? game.contestsTried - 1 : 0;
    putAt(rightColumn, sectionRow, colourHeading, "In the contests:");
    putFigure(contests, sectionRow + 1, "Contests:", colourValue, long(game.contestsTried));
    putFigure(contests, sectionRow + 2, "Right answers:", colourAnswered,
              long(game.contestRightCount));
    putFigure(contests, sectionRow + 3, "Wrong answers:", colourWrong, long(lost));
}

// The missed states in the bank's order, down the first column, then the second; when
// there are more than the slots, the last slot says how many are left out.
void showMissedStates() {
    int missedCount = 0;
    for (bool missed : journey.missed)
        missedCount += missed ? 1 : 0;
    if (missedCount == 0) {
        putAt(textColumn, missedHeadingRow, colourLabel,
              "Not one state missed on the way: a perfect journey !!");
        return;
    }
    putAt(textColumn, missedHeadingRow, colourLabel,
          "The states you missed on the way, and their capitals:");
    const int shown = missedCount <= missedSlots ? missedCount : missedSlots - 1;
    int slot = 0;
    for (int row = 0; row < stateCount && slot < shown; ++row) {
        if (!journey.missed[row]) continue;
        const int x = missedColumns[slot / missedRows];
        const int y = missedFirstRow + slot % missedRows;
        putAt(x, y, colourState, stateCapitals[row].state);
        putAt(x + capitalOffset, y, colourValue, stateCapitals[row].capital);
        ++slot;
    }
    if (shown < missedCount) {
        const int x = missedColumns[slot / missedRows];
        putAt(x, missedFirstRow + slot % missedRows, colourLabel, "... and ");
        putNumber(missedCount - shown);
        putText(" more");
    }
}

} // namespace

void showVictory(const WonGame& game, int rank) {
    setForeground(colourLabel);
    clearScreen();
    drawHeader();
    putAt(textColumn, 4, 142, "THUNDERGRUMBLES is beaten !!"); // yellow, blinking
    // An empty name leaves no gap: "Well done !!".
    putAt(textColumn, 6, colourValue, "Well done");
    if (game.player.length > 0) {
        putText(", ");
        setForeground(colourName);
        putText(game.player);
        setForeground(colourValue);
    }
    putText(" !!");
    putAt(textColumn, 7, colourValue,
          "You know every state capital, and THUNDERGRUMBLES lets you pass.");
    showFigures(game, rank);
    showMissedStates();
    putAt(23, 24, colourLabel, "Press any key to return to the menu");
    // Keys typed before the screen stood (during the last verdict's pause) would take it
    // away unread.
    dropTypedKeys();
    // A key without a character comes as two codes; both belong to this one key press.
    if (readKey() == 0) readKey();
}

namespace {

// The game as it stands at the victory, for the run's table.
WonGame wonGameAt(std::uint64_t victoryMs) {
    WonGame game{};
    game.player = playerName;
    game.rightCount = gameState.rightCount;
    game.wrongCount = gameState.wrongCount;
    game.elapsedMs = victoryMs - journey.startMs;
    game.contestsTried = journey.contestsTried;
    game.contestRightCount = journey.contestRightCount;
    return game;
}

} // namespace

// ---- The contest ------------------------------------------------------------------------

bool playContest() {
    ++journey.contestsTried;
    shuffleStateRows(contestOrder);
    showContestScreen();
    for (int number = 1; number <= stateCount; ++number) {
        showProgress(number);
        askContestQuestion(stateCapitals[contestOrder[number - 1]]);
        clearAnswerRows();
        // Exact, as in the game; the game's counts are not touched.
        const bool right = answerText == capitalName;
        recordAnswerJudged(stateName, keeperName, answerText, right, gameState.level, true);
        if (!right) {
            recordContestDecided(false);
            noteMissedState(stateName);
            showWrongAnswer();
            return false;
        }
        ++journey.contestRightCount;
        if (number < stateCount) {
            showRightAnswer(number);
            continue;
        }
        recordContestDecided(true);
        recordGameEnded(true);
        // The journey's time runs to the last answer, not to the end of its verdict.
        const WonGame game = wonGameAt(deviceClockMs());
        showRightAnswer(number);
        showVictory(game, insertWonGame(wonGames, game));
    }
    return true;
}
