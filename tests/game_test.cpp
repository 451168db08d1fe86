// The game loop on the scripted device: one encounter's rows, exact judging, the
// level's moves, keys typed ahead, long answers, the goal and the menu around it.
#include "console/console.h"
#include "content/question_bank.h"
#include "frontend/startup.h"
#include "play/game.h"
#include "play/player.h"
#include "play/random.h"
#include "tests/game_support.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t someTimeOfDay = 1'700'000'000'000'000;

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startScriptedConsole();
        playerName = Text40("Ann Lee");
        setTimeOfDay(someTimeOfDay);
    }
};

std::string cellsOf(const ScreenDump& dump, int x, int y, int count) {
    return dump.text[y - 1].substr(x - 1, count);
}

int foregroundOf(const ScreenDump& dump, int x, int y) {
    return std::stoi(std::string(1, dump.foreground[y - 1][x - 1]), nullptr, 16);
}

// The board with the name, an opponent line, a prompt and a question, as they stand
// when the answer is about to be read.
ExpectedScreen questionScreen(const ExpectedScreen& board, const std::string& opponent,
                              TextAttribute promptColour, const std::string& state) {
    ExpectedScreen screen = board;
    screen.put(1, 15, "Ann Lee", 0x0D);
    screen.fill(14, 18, 67, ' ', 0x04).fill(14, 20, 67, ' ', 0x05); // cleared in these colours
    screen.put(14, 18, opponent, 0x04).put(14 + int(opponent.size()), 18, " sees you !!", 0x0F);
    screen.put(14, 19, "I will let you pass if you tell me...", promptColour);
    screen.put(14, 20, "What is the capital of ", 0x05).put(37, 20, state, 0x0E);
    screen.put(37 + int(state.size()), 20, "? ", 0x05);
    return screen.cursor(39 + int(state.size()), 20);
}

TEST_F(GameTest, OneEncounterFromQuestionToBar) {
    typeKeys("abc\r");
    recordScreensAtKeyWaits();
    ASSERT_EQ(runScripted([] {
                  startGame();
                  playEncounter();
              }),
              -1);
    ASSERT_EQ(screensAtKeyWaits.size(), 4u);
    const ScreenDump& asked = screensAtKeyWaits[0];
    const std::string opponent(opponentName.chars, opponentName.chars + opponentName.length);
    const std::string state(stateName.chars, stateName.chars + stateName.length);
    const int promptColour = foregroundOf(asked, 14, 19);
    EXPECT_GE(promptColour, 1);
    EXPECT_LE(promptColour, 15);
    ExpectedScreen expected =
        questionScreen(freshBoardScreen(), opponent, TextAttribute(promptColour), state);
    EXPECT_TRUE(screensMatch(expected, asked));

    // The answer echoes in white right after "? ".
    const int echoAt = 39 + int(state.size());
    expected.put(echoAt, 20, "abc", 0x0F).cursor(echoAt + 3, 20);
    EXPECT_TRUE(screensMatch(expected, screensAtKeyWaits[3]));

    // Row 20 emptied and the verdict written there blinking; then count, level, marker, bar.
    ExpectedScreen judged =
        questionScreen(freshBoardScreen(), opponent, TextAttribute(promptColour), state);
    judged.fill(14, 20, 67, ' ', 0x0F).put(14, 20, "You are not going anywhere !!", 0x8F);
    judged.put(56, 16, "1", 0x0C).put(8, 16, "0 ", 0x0F);
    judged.fill(14, 24, 67, ' ', 0x0A).fill(14, 24, 1, 2, 0x0A);
    judged.fill(14, 10, 1, 219, 0x04).fill(15, 10, 50, 219, 0x0F).put(38, 12, "  0", 0x0F);
    EXPECT_TRUE(screensMatch(judged.cursor(41, 12), dumpScreen()));
    EXPECT_EQ(pauseLog().size(), 1u);
}

TEST_F(GameTest, AnswersAreJudgedByExactComparison) {
    const std::uint64_t askingMinnesota = timeOfDayAskingFirst(22, someTimeOfDay);
    const std::uint64_t askingMissouri = timeOfDayAskingFirst(24, someTimeOfDay);
    struct Case {
        std::uint64_t timeOfDay;
        std::string answer;
        bool right;
    } cases[] = {
        {askingMinnesota, "St. Paul", true},
        {askingMinnesota, "St Paul", false},
        {askingMinnesota, "st. paul", false},
        {askingMinnesota, "ST. PAUL", false},
        {askingMinnesota, " St. Paul", false},
        {askingMinnesota, "St. Paul ", false},
        {askingMinnesota, "", false},
        {askingMinnesota, "St. Paul" + std::string(40, ' '), false}, // cut to 40: still blanks
        {askingMissouri, "Jefferson City", true},
        {askingMissouri, "Jefferson city", false},
    };
    for (const Case& c : cases) {
        SetUp();
        setTimeOfDay(c.timeOfDay);
        typeKeys(c.answer + "\r");
        ASSERT_EQ(runScripted([] {
                      startGame();
                      playEncounter();
                  }),
                  -1);
        EXPECT_LE(answerText.length, 40);
        EXPECT_EQ(gameState.rightCount, c.right ? 1 : 0) << '"' << c.answer << '"';
        EXPECT_EQ(gameState.wrongCount, c.right ? 0 : 1) << '"' << c.answer << '"';
        EXPECT_EQ(gameState.level, c.right ? 1 : 0) << '"' << c.answer << '"';
    }
}

// The level field and the marker are written after every answer, also when the level
// stays at 0; marks put on them beforehand show whether they were.
TEST_F(GameTest, AnswersAtLevelZeroRewriteLevelAndMarker) {
    struct Case {
        std::string plan;
        int level;
        double right, wrong;
    } cases[] = {{"W", 0, 0, 1}, {"WWW", 0, 0, 3}, {"R", 1, 1, 0}, {"WRW", 0, 1, 2}};
    for (const Case& c : cases) {
        SetUp();
        answerByPlan(c.plan);
        ASSERT_EQ(runScripted([&] {
                      startGame();
                      for (std::size_t i = 0; i < c.plan.size(); ++i) {
                          cellBuffer[15 * 80 + 7] = ScreenCell{'X', 0x07};  // (8, 16)
                          cellBuffer[23 * 80 + 13] = ScreenCell{'X', 0x07}; // (14, 24)
                          playEncounter();
                      }
                  }),
                  -1)
            << c.plan;
        EXPECT_EQ(gameState.level, c.level) << c.plan;
        EXPECT_EQ(gameState.rightCount, c.right) << c.plan;
        EXPECT_EQ(gameState.wrongCount, c.wrong) << c.plan;
        EXPECT_EQ(rowText(16, 8, 9), std::to_string(c.level) + " ") << c.plan;
        EXPECT_EQ(attributeAt(8, 16), 0x0F) << c.plan;
        EXPECT_EQ(characterAt(14 + c.level, 24), 2) << c.plan;
        EXPECT_EQ(rowText(24, 14, 80).find_first_not_of(' ', 0) + 14, 14u + c.level) << c.plan;
    }
}

TEST_F(GameTest, LevelFallsFromTenToNine) {
    answerByPlan("RRRRRRRRRRW");
    ASSERT_EQ(runScripted([] {
                  startGame();
                  for (int i = 0; i < 11; ++i)
                      playEncounter();
              }),
              -1);
    const ScreenDump& atTen = screensAtQuestions().at(10);
    EXPECT_EQ(cellsOf(atTen, 8, 16, 2), "10");
    EXPECT_EQ(cellsOf(atTen, 32, 16, 2), "10"); // the right count 10 covers columns 32-33
    EXPECT_EQ(atTen.text[23][23], 2);           // the marker at column 24
    EXPECT_EQ(rowText(16, 8, 9), "9 ");
    EXPECT_EQ(rowText(16, 56, 56), "1");
    EXPECT_EQ(characterAt(23, 24), 2);
    EXPECT_EQ(rowText(24, 24, 24), " ");
}

// Until the pause has run, the verdict blinks at (14, 20) and nothing else has changed:
// a break in the middle of the pause freezes the screen as it stands then.
TEST_F(GameTest, VerdictPauseComesBeforeCountLevelAndMarker) {
    answerByPlan("RRW");
    ASSERT_EQ(runScripted(playGame), -2);
    SetUp(); // the same game again, its answers typed at their times, and a break
    typeKeysTypedAgain();
    typeBreak(2 * 3000 + 1000); // during the third verdict's pause
    ASSERT_EQ(runScripted(playGame), 255);
    ASSERT_EQ(pauseLog().size(), 3u);
    EXPECT_EQ(pauseLog()[2].startMs, 6000);
    EXPECT_EQ(rowText(20, 14, 42), "You are not going anywhere !!");
    EXPECT_EQ(attributeAt(14, 20), 0x8F);
    EXPECT_EQ(attributeAt(42, 20), 0x8F);
    EXPECT_EQ(rowText(20, 43, 80), std::string(38, ' '));
    EXPECT_EQ(rowText(16, 1, 60), "Level: 2                Right: 2                Wrong: 0    ");
    EXPECT_EQ(characterAt(16, 24), 2);
}

TEST_F(GameTest, KeysTypedDuringThePauseBeginTheNextAnswer) {
    typeKeys("x\r");
    typeKeys("Bos", 1000); // the first verdict pauses from 0 to 3000
    typeKeys("ton\r", 5000);
    recordScreensAtKeyWaits();
    ASSERT_EQ(runScripted([] {
                  startGame();
                  playEncounter();
                  playEncounter();
              }),
              -1);
    EXPECT_EQ(answerText, Text40("Boston"));
    // Waiting for the "t": the second question is up and "Bos" echoed after it.
    const ScreenDump& waiting = screensAtKeyWaits.at(5);
    const int echoAt = 39 + stateName.length;
    EXPECT_EQ(cellsOf(waiting, 37, 20, stateName.length + 2),
              std::string(stateName.chars, stateName.chars + stateName.length) + "? ");
    EXPECT_EQ(cellsOf(waiting, echoAt, 20, 4), "Bos ");
}

TEST_F(GameTest, LongAnswerRunsOntoRows21And22WithoutScrolling) {
    std::string typed;
    for (int i = 0; i < 130; ++i)
        typed += char('a' + i % 26);
    typeKeys(typed + "\r");
    ASSERT_EQ(runScripted([] {
                  startGame();
                  playEncounter();
              }),
              -1);
    const int onRow20 = 42 - stateName.length; // from column 39 + length to 80
    const std::string kept = typed.substr(0, 126);
    EXPECT_EQ(scrollCount, 0u);
    EXPECT_EQ(answerText, Text40(kept.substr(0, 40).c_str()));
    EXPECT_EQ(gameState.wrongCount, 1);
    EXPECT_EQ(rowText(21), kept.substr(onRow20, 80));
    const int onRow22 = 126 - onRow20 - 80;
    EXPECT_EQ(rowText(22, 1, onRow22), kept.substr(onRow20 + 80));
    EXPECT_EQ(attributeAt(1, 22), 0x0F);
    EXPECT_EQ(attributeAt(onRow22 + 1, 22), 0x6F); // the track band from there on
    EXPECT_EQ(rowText(1, 12, 19), "Veltrano");
}

// The three picks of every encounter follow from the seed taken at the start of each game.
TEST_F(GameTest, EveryGameReseedsAndDrawsThreeTimesAnEncounter) {
    for (std::uint64_t timeOfDay : {someTimeOfDay, someTimeOfDay + 1}) {
        gameState = GameState{7, 3, 4};
        setTimeOfDay(timeOfDay);
        answerByPlan("RWRRW");
        ASSERT_EQ(runScripted([] {
                      startGame();
                      EXPECT_EQ(gameState.level, 0);
                      EXPECT_EQ(gameState.rightCount, 0);
                      EXPECT_EQ(gameState.wrongCount, 0);
                      for (int i = 0; i < 5; ++i)
                          playEncounter();
                  }),
                  -1);
        randomSource = seededState(timeOfDay);
        for (int i = 0; i < 5; ++i) {
            const std::string opponent = opponentNames[drawRandom(30)];
            const std::string state = stateCapitals[drawRandom(50)].state;
            const int colour = 1 + int(drawRandom(15));
            const ScreenDump& asked = screensAtQuestions().at(i);
            EXPECT_EQ(cellsOf(asked, 14, 18, int(opponent.size()) + 12), opponent + " sees you !!");
            EXPECT_EQ(cellsOf(asked, 37, 20, int(state.size()) + 2), state + "? ");
            EXPECT_EQ(foregroundOf(asked, 14, 19), colour);
            EXPECT_EQ(foregroundOf(asked, 50, 19), colour);
        }
        EXPECT_EQ(gameState.level, 1);
    }
}

TEST_F(GameTest, FiftyRightAnswersEndTheGame) {
    answerByPlan(std::string(50, 'R'));
    int encounters = 0;
    bool reached = false;
    ASSERT_EQ(runScripted([&] {
                  startGame();
                  while (!reached) {
                      if (encounters == 49) cellBuffer[9 * 80 + 63] = ScreenCell{'Z', 0x07};
                      reached = playEncounter();
                      ++encounters;
                  }
              }),
              -1);
    EXPECT_EQ(encounters, 50);
    EXPECT_EQ(gameState.level, 50);
    EXPECT_EQ(gameState.rightCount, 50);
    EXPECT_EQ(gameState.wrongCount, 0);
    EXPECT_EQ(pauseLog().size(), 50u);
    EXPECT_EQ(rowText(20, 14, 28), "You may pass !!");
    EXPECT_EQ(rowText(16, 1, 60), "Level: 50               Right: 50               Wrong: 0    ");
    EXPECT_EQ(rowText(24), std::string(80, ' '));
    EXPECT_EQ(rowText(10, 63, 64), "\xDBZ"); // the bar was not redrawn after the last answer
    EXPECT_EQ(rowText(12, 33, 46), ">>>  100%  <<<");
}

// The goal leads into the contest; fifty right answers there, and a key at the victory
// screen, bring the menu back.
TEST_F(GameTest, MenuKeysStartTheGameAndTheGoalBringsTheMenuBack) {
    for (const char* key : {"2", "x"}) {
        SetUp();
        typeKeys(key);
        answerByPlan(std::string(100, 'R'), " ");
        EXPECT_EQ(runScripted(runMainMenu), -2) << key; // waiting at the menu, after the game
        EXPECT_EQ(answersTyped().size(), 100u) << key;
        EXPECT_EQ(cellsOf(screensAtQuestions().at(50), 26, 1, 29), "T H U N D E R G R U M B L E S")
            << key;
        EXPECT_EQ(cellsOf(screenAfterPlan(), 14, 4, 28), "THUNDERGRUMBLES is beaten !!") << key;
        const ScreenDump menu = dumpScreen();
        EXPECT_EQ(cellsOf(menu, 25, 10, 13), "2...Play Game") << key;
        EXPECT_EQ(menu.background[13], std::string(80, '0')) << key; // the board is gone
    }
}

} // namespace
