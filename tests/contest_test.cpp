// The final contest on the scripted device: its screen, a won contest with the victory
// screen and the high-score row, mistakes that send the player back to the start, the
// shuffled order, the missed-states list and a break in the middle.
#include "console/console.h"
#include "content/contest_image.h"
#include "content/question_bank.h"
#include "frontend/startup.h"
#include "play/contest.h"
#include "play/game.h"
#include "play/player.h"
#include "play/random.h"
#include "play/won_games.h"
#include "tests/game_support.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t someTimeOfDay = 1'700'000'000'000'000;
constexpr long gamePauseMs = 3000;
constexpr long rightPauseMs = 1000;

// The screen as drawHeader leaves it on a screen cleared in light grey.
ScreenDump headerOnly() {
    startScriptedConsole();
    clearScreen();
    drawHeader();
    return dumpScreen();
}

class ContestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        header = headerOnly();
        startScriptedConsole();
        playerName = Text40("Ann Lee");
        setTimeOfDay(someTimeOfDay);
        wonGames = WonGamesTable{};
        journey = Journey{};
    }
    void TearDown() override { wonGames = WonGamesTable{}; }
    ScreenDump header;
};

std::string rowOf(const ScreenDump& dump, int y, int from = 1, int to = 80) {
    return dump.text[y - 1].substr(from - 1, to - from + 1);
}

bool isContestScreen(const ScreenDump& dump) {
    return rowOf(dump, 1, 26, 54) == "T H U N D E R G R U M B L E S";
}

// The state asked on row 20 of a dump.
std::string stateAskedIn(const ScreenDump& dump) {
    const std::string lead = "What is the capital of ";
    const std::string row = rowOf(dump, 20, 14);
    if (row.compare(0, lead.size(), lead) != 0) return "";
    return row.substr(lead.size(), row.find("? ", lead.size()) - lead.size());
}

// The states asked in the contest questions among the screens recorded at the questions.
std::vector<std::string> contestStatesAsked(std::size_t from, std::size_t count) {
    std::vector<std::string> states;
    for (std::size_t i = from; i < from + count; ++i) {
        EXPECT_TRUE(isContestScreen(screensAtQuestions().at(i))) << "question " << i;
        states.push_back(stateAskedIn(screensAtQuestions().at(i)));
    }
    return states;
}

std::vector<std::string> statesInOrder(const std::uint8_t (&order)[stateCount], int count) {
    std::vector<std::string> states;
    for (int i = 0; i < count; ++i)
        states.push_back(stateCapitals[order[i]].state);
    return states;
}

bool isEveryStateOnce(std::vector<std::string> states) {
    std::vector<std::string> bank;
    for (const StateCapital& row : stateCapitals)
        bank.push_back(row.state);
    std::sort(states.begin(), states.end());
    std::sort(bank.begin(), bank.end());
    return states == bank;
}

// The same game again from its keys typed at their times, with a break at `breakAtMs`.
int replayWithBreakAt(long breakAtMs) {
    startScriptedConsole();
    setTimeOfDay(someTimeOfDay);
    typeKeysTypedAgain();
    typeBreak(breakAtMs);
    return runScripted(playGame);
}

// ---- The contest screen ---------------------------------------------------------------------

// The picture, the name, the progress line and the first question, as the first answer
// is about to be read; the screen was cleared in light grey.
ExpectedScreen firstQuestionScreen(const std::string& state) {
    ExpectedScreen screen(0x07);
    screen.fill(1, 1, 79, ' ', 0x4E).put(26, 1, "T H U N D E R G R U M B L E S", 0x4E);
    screen.fill(1, 2, 10, ' ', 0x0E);
    screen.put(11, 2, "The last stand at the goal: fifty capitals and not one mistake", 0x08);
    screen.fill(1, 4, 7, ' ', 0x08).put(8, 4, "\xC9", 0x0E).fill(9, 4, 64, 0xCD, 0x0E);
    screen.put(73, 4, "\xBB", 0x0E);
    const char* scene[] = {contestSceneFirst, contestSceneSecond, contestSceneThird};
    for (int i = 0; i < 3; ++i) {
        const int y = 5 + i;
        screen.fill(1, y, 10, ' ', 0x0E).put(8, y, "\xBA", 0x0E);
        screen.fill(11, y, 62, ' ', 0x0F).put(11, y, scene[i], 0x0F).put(73, y, "\xBA", 0x0E);
    }
    screen.fill(1, 8, 7, ' ', 0x0E).put(8, 8, "\xC8", 0x0E).fill(9, 8, 64, 0xCD, 0x0E);
    screen.put(73, 8, "\xBC", 0x0E);
    screen.fill(1, 10, 13, ' ', 0x0E).put(14, 10, "Challenger:", 0x07).put(26, 10, "Ann Lee", 0x0D);
    screen.fill(1, 12, 80, ' ', 0x47);
    screen.put(14, 14, "Capital 1 of 50", 0x0F);
    screen.fill(1, 15, 13, ' ', 0x07).fill(14, 15, 50, 0xFA, 0x08);
    screen.fill(1, 18, 13, ' ', 0x08).put(14, 18, "THUNDERGRUMBLES", 0x04);
    screen.put(29, 18, " towers over you !!", 0x0F);
    screen.fill(1, 19, 13, ' ', 0x0F);
    screen.put(14, 19, "I will let you pass only if you know them all...", 0x0D);
    screen.fill(14, 20, 67, ' ', 0x05).put(14, 20, "What is the capital of ", 0x05);
    screen.put(37, 20, state, 0x0E).put(37 + int(state.size()), 20, "? ", 0x05);
    return screen.cursor(39 + int(state.size()), 20);
}

TEST_F(ContestTest, ContestScreenAtItsFirstQuestion) {
    ASSERT_EQ(runScripted([] {
                  startJourney();
                  playContest();
              }),
              -2); // waiting for the first answer
    const std::string state = stateCapitals[contestOrder[0]].state;
    EXPECT_TRUE(screensMatch(firstQuestionScreen(state), dumpScreen()));
    EXPECT_EQ(currentAttribute, 0x0F); // the answer echoes in white
    EXPECT_EQ(journey.contestsTried, 1u);
}

// ---- A won game ------------------------------------------------------------------------------

struct VictoryFigures {
    std::string time, rank;            // the journey's
    std::string right, wrong, percent; // on the way to the goal
    std::string contests, contestRight, contestWrong;
};

ExpectedScreen victoryScreen(const ScreenDump& header, const VictoryFigures& f,
                             const std::string& name = "Ann Lee") {
    ExpectedScreen screen(header);
    screen.put(14, 4, "THUNDERGRUMBLES is beaten !!", 0x8E);
    if (name.empty())
        screen.put(14, 6, "Well done !!", 0x0F);
    else
        screen.put(14, 6, "Well done, ", 0x0F)
            .put(25, 6, name, 0x0D)
            .put(25 + int(name.size()), 6, " !!", 0x0F);
    screen.put(14, 7, "You know every state capital, and THUNDERGRUMBLES lets you pass.", 0x0F);
    screen.put(14, 9, "Time taken:", 0x07).put(31, 9, f.time, 0x0B);
    screen.put(46, 9, "High-score rank:", 0x07).put(63, 9, f.rank, 0x0E);
    screen.put(14, 10, "On the way to the goal:", 0x0F).put(46, 10, "In the contests:", 0x0F);
    screen.put(16, 11, "Right answers:", 0x07).put(33, 11, f.right, 0x0A);
    screen.put(16, 12, "Wrong answers:", 0x07).put(33, 12, f.wrong, 0x0C);
    screen.put(16, 13, "Answered right:", 0x07).put(33, 13, f.percent, 0x0F);
    screen.put(48, 11, "Contests:", 0x07).put(65, 11, f.contests, 0x0F);
    screen.put(48, 12, "Right answers:", 0x07).put(65, 12, f.contestRight, 0x0A);
    screen.put(48, 13, "Wrong answers:", 0x07).put(65, 13, f.contestWrong, 0x0C);
    screen.put(23, 24, "Press any key to return to the menu", 0x07);
    return screen.cursor(58, 24);
}

// The missed states listed from row 16, down the first column and then the second.
void putMissedList(ExpectedScreen& screen, const std::vector<int>& rows) {
    screen.put(14, 15, "The states you missed on the way, and their capitals:", 0x07);
    for (std::size_t slot = 0; slot < rows.size(); ++slot) {
        const int x = slot < 8 ? 14 : 47;
        const int y = 16 + int(slot % 8);
        screen.put(x, y, stateCapitals[rows[slot]].state, 0x0E);
        screen.put(x + 15, y, stateCapitals[rows[slot]].capital, 0x0F);
    }
}

// Two wrong answers, the goal, a contest lost at its eleventh question, one more wrong
// answer, the goal again and a won contest: then the victory, and key 4 at the menu.
TEST_F(ContestTest, WonGameShowsItsJourneyAndTakesItsHighScoreRow) {
    const std::string plan = "WW" + std::string(50, 'R') + std::string(10, 'R') + "W" + "W" +
                             std::string(50, 'R') + std::string(50, 'R');
    typeKeys("2");
    answerByPlan(plan, " 4");
    ASSERT_EQ(runScripted(runMainMenu), -2); // waiting on the high scores
    ASSERT_EQ(answersTyped().size(), plan.size());

    // Both contests asked each state at most once; the won one asked every state.
    const std::vector<std::string> first = contestStatesAsked(52, 11);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 11u);
    const std::vector<std::string> won = contestStatesAsked(plan.size() - 50, 50);
    EXPECT_TRUE(isEveryStateOnce(won));
    EXPECT_FALSE(isContestScreen(screensAtQuestions().at(63))); // back on the board

    // 103 answers in the game with their verdicts, a lost contest of ten right answers and
    // a mistake, and 49 right answers before the last one: 6 minutes 11 seconds.
    const long ms = 103 * gamePauseMs + (10 * rightPauseMs + gamePauseMs) + 49 * rightPauseMs;
    ASSERT_EQ(ms, 371'000);
    ExpectedScreen expected =
        victoryScreen(header, {"6 min 11 s", "1", "100", "3", "97%", "2", "60", "1"});
    std::set<int> missed;
    for (std::size_t i : {0u, 1u, 62u, 63u})
        missed.insert(stateRowOf(Text40(stateAskedIn(screensAtQuestions().at(i)).c_str())));
    putMissedList(expected, std::vector<int>(missed.begin(), missed.end()));
    EXPECT_TRUE(screensMatch(expected, screenAfterPlan()));

    ASSERT_EQ(wonGames.count, 1);
    EXPECT_EQ(wonGames.games[0].elapsedMs, std::uint64_t(ms));
    EXPECT_EQ(rowText(8), " 1.  Ann Lee" + std::string(36, ' ') + "100     3  97%   6:11" +
                              std::string(9, ' ') + "2 ");
}

TEST_F(ContestTest, FiftyRightAnswersAfterTheGoalWinAndTheMenuComesBack) {
    typeKeys("2");
    answerByPlan(std::string(100, 'R'), "\r");
    ASSERT_EQ(runScripted(runMainMenu), -2); // waiting on the menu
    EXPECT_EQ(answersTyped().size(), 100u);
    EXPECT_EQ(gameState.rightCount, 50); // the contest's answers are not counted
    EXPECT_EQ(gameState.wrongCount, 0);
    EXPECT_EQ(rowOf(screenAfterPlan(), 4, 14, 41), "THUNDERGRUMBLES is beaten !!");
    EXPECT_EQ(rowOf(screenAfterPlan(), 15, 14, 66),
              "Not one state missed on the way: a perfect journey !!");
    EXPECT_EQ(rowText(10, 25, 37), "2...Play Game");
    EXPECT_EQ(wonGames.count, 1);
    EXPECT_EQ(pauseLog().size(), 100u);
    EXPECT_EQ(pauseLog().back().milliseconds, rightPauseMs);
}

// ---- The goal -------------------------------------------------------------------------------

// Keys typed during the fiftieth verdict's pause are slips: the board shows level 50 and no
// marker, THUNDERGRUMBLES is announced, and only a key typed after that goes on, to a
// contest whose first answer is still to be typed.
TEST_F(ContestTest, GoalAnnouncesThundergrumblesAndWaitsForAFreshKey) {
    answerByPlan(std::string(50, 'R'));
    ASSERT_EQ(runScripted(playGame), -2); // at the contest's first question
    const ScreenDump lastQuestion = screensAtQuestions().at(49);
    const long lastPauseMs = 49 * gamePauseMs;

    ExpectedScreen announced(lastQuestion);
    announced.put(8, 16, "50", 0x0F).put(32, 16, "50", 0x0A);
    announced.fill(14, 24, 67, ' ', 0x0A);
    for (int y = 18; y <= 20; ++y)
        announced.fill(14, y, 67, ' ', 0x0F);
    announced.put(14, 20, "THUNDERGRUMBLES", 0x04);
    announced.put(29, 20, " guards the goal !! Press any key to face him.", 0x0F).cursor(75, 20);

    const struct {
        const char* what;
        std::string keys;
    } slips[] = {{"a second Enter", "\r"}, {"letters", "Bos"}, {"a whole answer", "Boston\r"}};
    for (const auto& slip : slips) {
        startScriptedConsole();
        setTimeOfDay(someTimeOfDay);
        typeKeysTypedAgain({{lastPauseMs + 1000, slip.keys}});
        recordScreensAtKeyWaits();
        ASSERT_EQ(runScripted(playGame), -2) << slip.what;
        const auto atGoal = std::find_if(
            screensAtKeyWaits.begin(), screensAtKeyWaits.end(), [](const ScreenDump& d) {
                return !isContestScreen(d) && rowOf(d, 20, 14, 28) == "THUNDERGRUMBLES";
            });
        ASSERT_NE(atGoal, screensAtKeyWaits.end()) << slip.what;
        EXPECT_TRUE(screensMatch(announced, *atGoal)) << slip.what;
        // One key read there, then the wait at the contest's first question.
        EXPECT_EQ(screensAtKeyWaits.end() - atGoal, 2) << slip.what;

        // The first contest question, nothing typed after it.
        const std::string state = stateCapitals[contestOrder[0]].state;
        EXPECT_TRUE(isContestScreen(dumpScreen())) << slip.what;
        EXPECT_EQ(journey.contestsTried, 1u) << slip.what;
        EXPECT_EQ(rowText(14, 14, 28), "Capital 1 of 50") << slip.what;
        EXPECT_EQ(rowText(20, 37, 80), state + "? " + std::string(42 - state.size(), ' '))
            << slip.what;
        EXPECT_EQ(cursorX, 39 + int(state.size())) << slip.what;
        EXPECT_EQ(keysWaiting(), 0) << slip.what;
    }
}

// ---- The contest's verdicts --------------------------------------------------------------------

// A break in the first right answer's pause shows the verdict as it stands then.
TEST_F(ContestTest, RightAnswerBlinksThroughItsPause) {
    answerByPlan(std::string(51, 'R'));
    ASSERT_EQ(runScripted(playGame), -2); // at the second contest question
    const long contestFromMs = 50 * gamePauseMs;
    ASSERT_EQ(replayWithBreakAt(contestFromMs + 500), 255);
    EXPECT_EQ(pauseLog().back().startMs, contestFromMs);
    EXPECT_EQ(pauseLog().back().milliseconds, rightPauseMs);
    const std::string verdict = "Right !! THUNDERGRUMBLES grumbles...";
    EXPECT_EQ(rowText(20, 14, 13 + int(verdict.size())), verdict);
    for (int x = 14; x < 14 + int(verdict.size()); ++x)
        EXPECT_EQ(attributeAt(x, 20), 0x8F) << "column " << x;
    EXPECT_EQ(characterAt(14, 15), 0xFE); // the first capital marked on the track
    EXPECT_EQ(attributeAt(14, 15), 0x0A);
}

// ---- Mistakes -----------------------------------------------------------------------------------

// A mistake at the first, a middle and the last question: THUNDERGRUMBLES names the capital,
// the board comes back at level 0 with the counts so far, and the next goal starts a new
// contest in a new order.
TEST_F(ContestTest, MistakeSendsThePlayerBackToTheStart) {
    for (int n : {1, 25, 50}) {
        SetUp();
        const std::string plan =
            std::string(50, 'R') + std::string(n - 1, 'R') + "W" + std::string(50, 'R');
        answerByPlan(plan);
        ASSERT_EQ(runScripted(playGame), -2) << n; // at the second contest's first question
        const std::vector<std::string> asked = contestStatesAsked(50, n);
        const std::string missedState = asked.back();

        // Back on the board: level 0 and the marker at Start, the counts and the bar as
        // the game left them at the goal.
        const ScreenDump& back = screensAtQuestions().at(50 + n);
        EXPECT_EQ(rowOf(back, 1, 12, 19), "Veltrano") << n;
        EXPECT_EQ(rowOf(back, 15, 1, 7), "Ann Lee") << n;
        EXPECT_EQ(rowOf(back, 16, 1, 60),
                  "Level: 0                Right: 50               Wrong: 0    ")
            << n;
        EXPECT_EQ(rowOf(back, 24, 13, 16), " \x02  ") << n;
        EXPECT_EQ(rowOf(back, 12, 33, 46), ">>>  100%  <<<") << n;
        EXPECT_EQ(back.foreground[9].substr(13, 51), std::string(51, '4')) << n;
        // The board lies on plain blanks, as at the start of the game: nothing blinks that
        // did not blink then, and the rows that nothing writes are light grey again.
        const ScreenDump& start = screensAtQuestions().at(0);
        EXPECT_EQ(back.background, start.background) << n;
        for (int y : {3, 5, 7, 8, 11, 13, 17, 21, 23, 25})
            EXPECT_EQ(back.foreground[y - 1], start.foreground[y - 1]) << n << ", row " << y;

        // The second contest: fresh track, a count of two, a new order.
        EXPECT_TRUE(isContestScreen(dumpScreen())) << n;
        EXPECT_EQ(rowText(14, 14, 28), "Capital 1 of 50") << n;
        EXPECT_EQ(rowText(15, 14, 63), std::string(50, '\xFA')) << n;
        EXPECT_EQ(journey.contestsTried, 2u) << n;
        EXPECT_TRUE(journey.missed[stateRowOf(Text40(missedState.c_str()))]) << n;
        std::uint8_t secondOrder[stateCount];
        std::copy(std::begin(contestOrder), std::end(contestOrder), secondOrder);
        EXPECT_TRUE(isEveryStateOnce(statesInOrder(secondOrder, stateCount))) << n;

        // The same game once more, broken off during the mistake's pause.
        const long mistakeAtMs = 50 * gamePauseMs + (n - 1) * rightPauseMs;
        ASSERT_EQ(replayWithBreakAt(mistakeAtMs + 2000), 255) << n;
        EXPECT_EQ(pauseLog().back().startMs, mistakeAtMs) << n;
        EXPECT_EQ(pauseLog().back().milliseconds, 3000) << n;
        const std::string capital = capitalOf(missedState);
        EXPECT_EQ(rowText(20, 14, 80),
                  ("Wrong !! The capital of " + missedState + " is " + capital + ".") +
                      std::string(67 - 24 - missedState.size() - 4 - capital.size() - 1, ' '))
            << n;
        EXPECT_EQ(attributeAt(14, 20), 0x0C) << n;
        EXPECT_EQ(attributeAt(38, 20), 0x0E) << n; // the state in yellow
        EXPECT_EQ(rowText(21, 14, 40), "Back to the start you go !!") << n;
        EXPECT_EQ(attributeAt(14, 21), 0x8F) << n;
        EXPECT_EQ(rowText(15, 14, 63), std::string(n - 1, '\xFE') + std::string(51 - n, '\xFA'))
            << n;
        EXPECT_EQ(statesInOrder(contestOrder, n), asked) << n;
        EXPECT_FALSE(std::equal(std::begin(contestOrder), std::end(contestOrder), secondOrder))
            << n;
        EXPECT_EQ(gameState.rightCount, 50) << n;
        EXPECT_EQ(gameState.wrongCount, 0) << n;
    }
}

// A wrong answer that ran over the rows below the question: the verdict stands alone.
TEST_F(ContestTest, ALongWrongAnswerLeavesNothingBesideTheVerdict) {
    answerByPlan(std::string(50, 'R') + "L");
    ASSERT_EQ(runScripted(playGame), -2);
    ASSERT_EQ(replayWithBreakAt(50 * gamePauseMs + 2000), 255);
    // (The break's "^C" stands after the verdict.)
    EXPECT_EQ(rowText(21, 1, 42), std::string(13, ' ') + "Back to the start you go !!^C");
    EXPECT_EQ(rowText(21, 43, 80), std::string(38, ' '));
    EXPECT_EQ(rowText(22, 1, 80), std::string(80, ' '));
}

TEST_F(ContestTest, BreakDuringTheContestEndsTheProgram) {
    answerByPlan(std::string(54, 'R'));
    ASSERT_EQ(runScripted(playGame), -2); // waiting for the fifth contest answer
    const long waitingFromMs = virtualNowMs();
    ASSERT_EQ(replayWithBreakAt(waitingFromMs + 500), 255);
    EXPECT_EQ(rowText(14, 14, 28), "Capital 5 of 50");
    EXPECT_EQ(virtualNowMs(), waitingFromMs + 500);
    EXPECT_EQ(keysWaiting(), 0);
}

// ---- The order -----------------------------------------------------------------------------

TEST(ContestOrderTest, EveryStateReachesEveryPlaceEvenly) {
    constexpr int runs = 20'000;
    std::vector<std::array<int, stateCount>> timesAt(stateCount);
    for (int run = 0; run < runs; ++run) {
        randomSource = seededState(std::uint64_t(run) * 7919);
        std::uint8_t rows[stateCount];
        shuffleStateRows(rows);
        bool seen[stateCount] = {};
        for (int place = 0; place < stateCount; ++place) {
            ASSERT_FALSE(seen[rows[place]]) << "run " << run;
            seen[rows[place]] = true;
            ++timesAt[rows[place]][place];
        }
    }
    // 400 expected in each cell, with a standard deviation near 20: 6 deviations either side.
    int fewest = runs, most = 0;
    for (const auto& row : timesAt)
        for (int count : row) {
            fewest = std::min(fewest, count);
            most = std::max(most, count);
        }
    EXPECT_GE(fewest, 280);
    EXPECT_LE(most, 520);
}

// The order depends on the random source alone, and takes from it one uniform draw for each
// place from the last down: 50, 49, ..., 2.
TEST(ContestOrderTest, DrawsOnlyFromTheGamesRandomSource) {
    for (std::uint64_t seed : {0ULL, 1ULL, 123'456'789ULL}) {
        randomSource = seededState(seed);
        std::uint8_t first[stateCount], second[stateCount];
        shuffleStateRows(first);
        const RandomState after = randomSource;

        randomSource = seededState(seed);
        for (std::uint32_t n = stateCount; n >= 2; --n)
            drawRandom(n);
        EXPECT_EQ(randomSource.state, after.state) << seed;

        randomSource = seededState(seed);
        shuffleStateRows(second);
        EXPECT_TRUE(std::equal(std::begin(first), std::end(first), second)) << seed;
    }
}

// ---- The missed-states list -------------------------------------------------------------------

TEST_F(ContestTest, MissedStatesListedInBankOrderAsManyAsFit) {
    struct Case {
        const char* what;
        std::vector<int> missed; // bank rows, in any order
        int shown;               // how many are listed; the rest counted in the last slot
    } cases[] = {
        {"one", {27}, 1},
        {"in the bank's order", {49, 0, 22}, 3},
        {"sixteen fill both columns", {}, 16},
        {"seventeen: fifteen and a count", {}, 15},
        {"all fifty", {}, 15},
    };
    cases[2].missed.resize(16);
    cases[3].missed.resize(17);
    cases[4].missed.resize(50);
    for (int c : {2, 3, 4})
        for (std::size_t i = 0; i < cases[c].missed.size(); ++i)
            cases[c].missed[i] = int(cases[c].missed.size() - 1 - i) * 50 /
                                 int(cases[c].missed.size()); // spread over the bank
    for (const Case& c : cases) {
        SetUp();
        journey = Journey{};
        for (int row : c.missed)
            journey.missed[row] = true;
        std::vector<int> rows = c.missed;
        std::sort(rows.begin(), rows.end());
        typeKeys("x", 1); // once the screen stands
        ASSERT_EQ(runScripted([] {
                      showVictory(WonGame{Text40("Ann Lee"), 80, 5, 1000, 1, 50}, 3);
                  }),
                  -1)
            << c.what;
        ExpectedScreen expected =
            victoryScreen(header, {"0 min 1 s", "3", "80", "5", "94%", "1", "50", "0"});
        putMissedList(expected, std::vector<int>(rows.begin(), rows.begin() + c.shown));
        if (c.shown < int(rows.size()))
            expected.put(47, 23, "... and " + std::to_string(rows.size() - c.shown) + " more",
                         0x07);
        EXPECT_TRUE(screensMatch(expected, dumpScreen())) << c.what;
    }
}

// Keys typed during the last verdict's pause do not take the victory screen away: it
// waits for a key typed once it stands.
TEST_F(ContestTest, VictoryWaitsForAKeyTypedOnceItStands) {
    answerByPlan(std::string(100, 'R'), " ");
    ASSERT_EQ(runScripted(playGame), -1);
    const long victoryAtMs = virtualNowMs();
    for (const char* slip : {"x", "\r\r", "4"}) {
        startScriptedConsole();
        setTimeOfDay(someTimeOfDay);
        typeKeysTypedAgain({{victoryAtMs - rightPauseMs / 2, slip}});
        ASSERT_EQ(runScripted(playGame), -1) << slip;
        EXPECT_EQ(keysWaiting(), 0) << slip; // the blank typed at the victory was read
        EXPECT_EQ(virtualNowMs(), victoryAtMs) << slip;
        EXPECT_EQ(rowText(4, 14, 41), "THUNDERGRUMBLES is beaten !!") << slip;
    }
}

// A missed state at either end of the bank, from a wrong answer in the game to the list.
TEST_F(ContestTest, MissedStateAtEitherEndOfTheBankIsListed) {
    for (int row : {0, stateCount - 1}) {
        SetUp();
        setTimeOfDay(timeOfDayAskingFirst(row, someTimeOfDay));
        answerByPlan("W" + std::string(100, 'R'), "x");
        ASSERT_EQ(runScripted(playGame), -1) << row;
        // 51 answers in the game and 49 contest answers before the last: 3 min 22 s.
        ExpectedScreen expected =
            victoryScreen(header, {"3 min 22 s", "1", "50", "1", "98%", "1", "50", "0"});
        putMissedList(expected, {row});
        EXPECT_TRUE(screensMatch(expected, screenAfterPlan())) << stateCapitals[row].state;
    }
}

TEST_F(ContestTest, VictoryGreetsAnEmptyNameWithoutAGap) {
    typeKeys("x", 1); // once the screen stands
    ASSERT_EQ(runScripted([] { showVictory(WonGame{Text40(""), 50, 0, 61'000, 1, 50}, 1); }), -1);
    ExpectedScreen expected =
        victoryScreen(header, {"1 min 1 s", "1", "50", "0", "100%", "1", "50", "0"}, "");
    expected.put(14, 15, "Not one state missed on the way: a perfect journey !!", 0x07);
    EXPECT_TRUE(screensMatch(expected, dumpScreen()));
}

TEST_F(ContestTest, VictoryOutsideTheTopTenSaysSo) {
    typeKeys("x", 1); // once the screen stands
    ASSERT_EQ(runScripted([] {
                  showVictory(WonGame{Text40("Ann Lee"), 50, 0, 61'000, 4, 53}, 0);
              }),
              -1);
    EXPECT_EQ(rowText(9, 46, 79), "High-score rank: not in the top 10");
    EXPECT_EQ(rowText(11, 65, 66), "4 ");
    EXPECT_EQ(rowText(13, 65, 66), "3 ");
    EXPECT_EQ(rowText(9, 31, 41), "1 min 1 s  ");
}

} // namespace
