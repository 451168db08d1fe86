// The question bank and the three picks of an encounter: the tables' exact texts,
// one draw per pick in the fixed order, and the prompt colour's range.
#include "console/console.h"
#include "content/question_bank.h"
#include "play/game.h"
#include "play/pickers.h"
#include "play/random.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(QuestionBankTest, TablesHoldTheirTextsExactly) {
    EXPECT_STREQ(opponentNames[0], "Zany Zombie");
    EXPECT_STREQ(opponentNames[2], "Xanthaus Xylophone");
    EXPECT_STREQ(opponentNames[15], "Grisly Ground Hog");
    EXPECT_STREQ(opponentNames[29], "Burlesqe Bully");
    // The set drops repeats, so a name entered twice would add nothing to the count checked after
    // the loop.
    std::set<std::string> distinct;
    for (const char* name : opponentNames) {
        EXPECT_GE(std::strlen(name), 8u) << name;
        // The upper bound is tight: "Xanthaus Xylophone" has exactly 18 characters.
        EXPECT_LE(std::strlen(name), 18u) << name;
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), 30u);

    struct Row {
        int index; // 1-based, as the table is numbered
        const char* state;
        const char* capital;
    } rows[] = {{1, "Alabama", "Montgomery"},       {4, "Arkansas", "Little Rock"},
                {15, "Iowa", "Des Moines"},         {23, "Minnesota", "St. Paul"},
                {25, "Missouri", "Jefferson City"}, {33, "North Carolina", "Raleigh"},
                {44, "Utah", "Salt Lake City"},     {50, "Wyoming", "Cheyenne"}};
    for (const Row& row : rows) {
        EXPECT_STREQ(stateCapitals[row.index - 1].state, row.state);
        EXPECT_STREQ(stateCapitals[row.index - 1].capital, row.capital);
    }
    for (int i = 0; i < stateCount; ++i) {
        const std::string state = stateCapitals[i].state, capital = stateCapitals[i].capital;
        // The sample rows above reach these bounds: "Iowa" has 4 letters, "North Carolina" and
        // "Salt Lake City" 14 characters each.
        EXPECT_TRUE(state.size() >= 4 && state.size() <= 14) << state;
        EXPECT_TRUE(capital.size() >= 5 && capital.size() <= 14) << capital;
        if (i > 0) {
            // Strict order also rules out a state listed twice. The std::string matters: two plain
            // char pointers would be compared by address, not by text.
            EXPECT_LT(std::string(stateCapitals[i - 1].state), state);
        }
    }
}

// Each pick draws exactly once, opponent (30), question (50), colour (15), in that order.
TEST(PickersTest, EachPickIsOneDrawInTheEncounterOrder) {
    startScriptedConsole();
    std::set<int> coloursSeen;
    for (std::uint64_t seed = 0; seed < 500; ++seed) {
        // The expected values are drawn by hand first; seeding again below makes the picks meet
        // the same sequence.
        randomSource = seededState(seed);
        const std::uint32_t opponent = drawRandom(30), question = drawRandom(50);
        const std::uint32_t colour = drawRandom(15);
        const RandomState afterThree = randomSource;

        randomSource = seededState(seed);
        currentAttribute = 0x87; // blinking before: the prompt colour never blinks
        pickOpponent();
        pickQuestion();
        pickPromptColour();
        EXPECT_EQ(opponentName, Text40(opponentNames[opponent]));
        EXPECT_EQ(stateName, Text40(stateCapitals[question].state));
        EXPECT_EQ(capitalName, Text40(stateCapitals[question].capital));
        // The whole byte is compared, so the blink bit of 0x87 must be gone too. A draw of 0 gives
        // colour 1 and a draw of 14 gives 15, so black never comes up.
        EXPECT_EQ(currentAttribute, colour + 1) << "seed " << seed;
        // Equal states show that the picks used up just what the three draws did; an extra draw
        // whose result was thrown away would show only here.
        EXPECT_EQ(randomSource.state, afterThree.state) << "seed " << seed;
        coloursSeen.insert(currentAttribute);
    }
    // Fifteen distinct values with 1 the smallest and 15 the largest can only be 1 to 15 without a
    // gap.
    EXPECT_EQ(coloursSeen.size(), 15u);
    EXPECT_EQ(*coloursSeen.begin(), 1);
    EXPECT_EQ(*coloursSeen.rbegin(), 15);
}

TEST(PickersTest, PromptColourKeepsTheBackgroundAndTheCursor) {
    startScriptedConsole();
    moveCursor(30, 7);
    currentAttribute = 0xC2; // red background, blinking
    pickPromptColour();
    // The mask keeps the blink bit beside the background: 0xC2 is 0x80 + 0x40 + 2, and only the
    // 0x40 may remain.
    EXPECT_EQ(currentAttribute & 0xF0, 0x40);
    EXPECT_GE(currentAttribute & 0x0F, 1);
    EXPECT_TRUE(screensMatch(ExpectedScreen(0x07).cursor(30, 7), dumpScreen())); // nothing written
}

} // namespace
