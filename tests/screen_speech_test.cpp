// What a screen reader is told as the game runs: the sentences of each screen change,
// heard at every point where a device shows the screen (key waits, pauses, the exit).
#include "speech/screen_speech.h"

#include "console/console.h"
#include "content/question_bank.h"
#include "frontend/startup.h"
#include "play/contest.h"
#include "play/player.h"
#include "play/won_games.h"
#include "tests/game_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The screen as it was last shown. hearShow compares the next one with it, and startHearing sets
// it anew.
ScreenCell heardScreen[screenCells];
std::vector<std::string> heard;

// Like a device's show: what changed since the last screen shown.
void hearShow() {
    // A fresh buffer for each show, so one entry in heard holds all that a single show had to say.
    SpokenText spoken;
    speakScreenChange(heardScreen, cellBuffer, spoken);
    // A change with nothing to say adds no entry, so the scenes list only the shows that speak.
    if (spoken.length > 0) heard.emplace_back(spoken.text, std::size_t(spoken.length));
    // Done after a silent show too, so that the next comparison is with the screen just before it
    // and not with an older one.
    std::memcpy(heardScreen, cellBuffer, sizeof heardScreen);
}

// From the screen as it stands now, everything said from here on.
void startHearing() {
    // What is on the screen at this moment counts as heard already and is not spoken later.
    std::memcpy(heardScreen, cellBuffer, sizeof heardScreen);
    heard.clear();
    setShowObserver(hearShow);
}

// The game and contest scenes set this time before they play. Their expected opponents and states
// belong to it, so check those sentences if it changes.
constexpr std::uint64_t someTimeOfDay = 1'700'000'000'000'000;

// The scenes below share these texts. Where a show brings up the header and the menu together,
// they are one sentence entry, joined by a blank.
const std::string menu = "1...Instructions. 2...Play Game. 3...State Capitals. "
                         "4...High Scores. 5...Quit.";
const std::string header = "Veltrano. Learn the capitals of the fifty states, one level at a time.";
const std::string namePrompt = "What is your name? Type it and press Enter.";

// The longest name a player can have, a shade (which is drawing, not text) in it.
const std::string longNameWithDrawing = "Ann\xB0" + std::string(34, 'e') + "yZ";

// One screen scene and all that is heard in it. run is a plain function pointer, so its lambda can
// capture nothing and prepares the scene through the program's globals.
struct Scene {
    const char* name;
    void (*run)();
    std::vector<std::string> sentences;
};

// Uses the strings above while the program starts, so they must stay defined before it.
const Scene scenes[] = {
    {"start-up, the name asked again, the menu, the instructions and their countdown",
     [] {
         // The name Al is refused with n, Ann is accepted with y, and 1 opens the instructions. No
         // key follows, so the menu at the end comes back without one, and the countdown adds no
         // sentence of its own.
         typeKeys("Al\rnAnn\ry1");
         runScripted(runVeltrano);
     },
     {header + " " + namePrompt, "Al? Y or any key to accept, N to type it again.", namePrompt,
      "Ann? Y or any key to accept, N to type it again.", menu,
      "Instructions. Review the State Capitals first if you like because spelling and "
      "puctuation must be entered exactly as shown. Then play the game and try to reach the "
      "goal. When you reach the goal, Level 50, you will be strong enough to face "
      "THUNDERGRUMBLES in a head-to-head battle. THUNDERGRUMBLES will expect you to know "
      "every state capital. One mistake and he will send you back to start.",
      menu}},
    {"a game from the menu: a right and a wrong answer",
     [] {
         // The scene enters at the main menu, past the question for the name, so the name is set
         // here.
         playerName = Text40("Ann");
         setTimeOfDay(someTimeOfDay);
         typeKeys("2");
         // One right and one wrong answer take the level from 0 to 1 and back to 0, and the share
         // from 100% to 50%. The third question is still heard, though the plan holds no answer
         // for it.
         answerByPlan("RW");
         runScripted(runMainMenu);
     },
     {header + " " + menu,
      "Answer right to climb a level, answer wrong to slip one back. Spell each capital "
      "exactly as it is written! Percentage of Questions Answered Correctly. "
      "Level: 0, Right: 0, Wrong: 0, 0%. Evil Eye sees you !! I will let you pass if you "
      "tell me... What is the capital of South Carolina?",
      "You may pass !!",
      "Level: 1, Right: 1, Wrong: 0, 100%. Zany Zombie sees you !! I will let you pass if "
      "you tell me... What is the capital of Idaho?",
      "You are not going anywhere !!",
      "Level: 0, Right: 1, Wrong: 1, 50%. Karate Kelp sees you !! I will let you pass if "
      "you tell me... What is the capital of Kansas?"}},
    {"the contest: a right answer, then a wrong one",
     [] {
         playerName = Text40("Ann");
         setTimeOfDay(someTimeOfDay);
         answerByPlan("RW");
         // Goes straight to the contest, without the climb to the goal. Both calls are in one
         // script, so anything shown by either would be heard.
         runScripted([] {
             startJourney();
             playContest();
         });
     },
     {"THUNDERGRUMBLES. The last stand at the goal: fifty capitals and not one mistake. The "
      "sky turns black, the ground shakes, and THUNDERGRUMBLES, keeper of the goal, steps out "
      "of the storm. He will ask you every capital, once each. One mistake: back to the start "
      "!! Challenger: Ann. Capital 1 of 50. THUNDERGRUMBLES towers over you !! I will let you "
      "pass only if you know them all... What is the capital of Utah?",
      "Right !! THUNDERGRUMBLES grumbles...", "Capital 2 of 50. What is the capital of Iowa?",
      "Wrong !! The capital of Iowa is Des Moines. Back to the start you go !!"}},
    {"the high scores with one game won",
     [] {
         // The time of 754'000 ms is 754 s, or 12 x 60 + 34, heard as 12:34. 52 right of 54
         // answers is 96.3%, heard as 96%. The last figure, 57, does not appear in this table.
         wonGames.games[0] = WonGame{Text40("Ann"), 52, 2, 754'000, 2, 57};
         // The table lists as many games as count says, so filling the entry alone is not enough.
         wonGames.count = 1;
         typeKeys("4");
         runScripted(runMainMenu);
     },
     {header + " " + menu,
      "High Scores. 1. Ann: Right 52, Wrong 2, 96%, Time 12:34, Contests 2. Kept in memory only: "
      "this table lasts until you quit. Press any key to return to the menu."}},
    {"the victory's figures",
     [] {
         // 57 right answers in 2 contests are 50 in the one that was won and 7 in the one that was
         // lost. A contest ends at its first mistake, hence the single wrong answer in the
         // expected text.
         WonGame game{};
         game.player = Text40("Ann");
         game.rightCount = 52;
         game.wrongCount = 2;
         game.elapsedMs = 754'000;
         game.contestsTried = 2;
         game.contestRightCount = 57;
         // Clears the marks an earlier scene may have left, so that only the state marked next is
         // listed.
         journey = Journey{};
         journey.missed[14] = true; // Iowa
         // The inner lambda may capture, unlike the scene's own. The 1 is the rank that is read
         // out.
         runScripted([&game] { showVictory(game, 1); });
     },
     {header + " THUNDERGRUMBLES is beaten !! Well done, Ann !! You know every state capital, "
               "and THUNDERGRUMBLES lets you pass. Time taken: 12 min 34 s, High-score rank: "
               "1. On the way to the goal: Right answers: 52. Wrong answers: 2. Answered "
               "right: 96%. In the contests: Contests: 2. Right answers: 57. Wrong answers: "
               "1. The states you missed on the way, and their capitals: Iowa, Des Moines. "
               "Press any key to return to the menu."}},
    {"the victory with more missed states than one column holds",
     [] {
         WonGame game{};
         game.player = Text40("Ann");
         // 60 right of 70 answers is 85.7%, and the expected 86% shows that the share is rounded
         // and not cut.
         game.rightCount = 60;
         game.wrongCount = 10;
         game.elapsedMs = 754'000;
         game.contestsTried = 1;
         game.contestRightCount = 50;
         journey = Journey{};
         // The bank's first ten states, Alabama to Georgia. They must be heard in that order, each
         // with its own capital, however the screen arranges them in columns.
         for (int state = 0; state < 10; ++state)
             journey.missed[state] = true;
         runScripted([&game] { showVictory(game, 1); });
     },
     {header + " THUNDERGRUMBLES is beaten !! Well done, Ann !! You know every state capital, "
               "and THUNDERGRUMBLES lets you pass. Time taken: 12 min 34 s, High-score rank: "
               "1. On the way to the goal: Right answers: 60. Wrong answers: 10. Answered "
               "right: 86%. In the contests: Contests: 1. Right answers: 50. Wrong answers: "
               "0. The states you missed on the way, and their capitals: Alabama, Montgomery. "
               "Alaska, Juneau. Arizona, Phoenix. Arkansas, Little Rock. California, "
               "Sacramento. Colorado, Denver. Connecticut, Hartford. Delaware, Dover. Florida, "
               "Tallahassee. Georgia, Atlanta. Press any key to return to the menu."}},
    {"the high scores with a name of 40 characters, drawing in it",
     [] {
         // The shade is the name's fourth character. The expected text has a blank in its place
         // and goes on from the fifth, hence substr(4).
         wonGames.games[0] = WonGame{Text40(longNameWithDrawing.c_str()), 52, 2, 754'000, 2, 57};
         wonGames.count = 1;
         typeKeys("4");
         runScripted(runMainMenu);
     },
     {header + " " + menu, "High Scores. 1. Ann " + longNameWithDrawing.substr(4) +
                               ": Right 52, Wrong 2, 96%, Time 12:34, Contests 2. Kept in "
                               "memory only: this table lasts until you quit. Press any key to "
                               "return to the menu."}},
};

TEST(ScreenSpeechTest, EachSceneIsToldInSentences) {
    // The scenes overwrite the program's one journey, so it is kept here and put back at the end
    // for the tests that run after this one.
    const Journey journeyBefore = journey;
    for (const Scene& scene : scenes) {
        startScriptedConsole();
        // Empties the table the high-score scenes fill, so no scene sees another's games.
        wonGames = WonGamesTable{};
        // Has to come after the console is set up and before the scene runs: the screen at this
        // point is the one the first change is measured against.
        startHearing();
        scene.run();
        // Compares the number and the order of the sentences too, so an extra or a repeated one
        // fails.
        EXPECT_EQ(heard, scene.sentences) << scene.name;
        // No control bytes and nothing from 176 to 223, the code page's drawing characters, may be
        // spoken; accented letters below and symbols above that range may. The bytes are taken as
        // unsigned because a signed char would be negative from 128 up.
        for (const std::string& sentence : heard)
            for (unsigned char c : sentence)
                EXPECT_TRUE(c >= 32 && (c < 176 || c > 223)) << scene.name << ": " << sentence;
    }
    journey = journeyBefore;
    wonGames = WonGamesTable{};
}

// The reference is read pair by pair in the bank's order, its countdown never.
TEST(ScreenSpeechTest, CapitalsAreReadAsPairsInTheBanksOrder) {
    startScriptedConsole();
    // Opens the reference and presses nothing more, so the return to the menu needs no key.
    typeKeys("3");
    startHearing();
    runScripted(runMainMenu);
    // Stops the test here if the count is wrong, as heard[1] is read next.
    ASSERT_EQ(heard.size(), 3u); // the menu, the reference, the menu again
    const std::string& reference = heard[1];
    // Position 0 means the text begins with this, the heading followed by the first pairs, capital
    // before state.
    EXPECT_EQ(reference.find("U.S. State Capitals. Montgomery, Alabama. Juneau, Alaska. "), 0u)
        << reference;
    EXPECT_NE(reference.find("Frankfort, Kentucky. Baton Rouge, Louisiana."), std::string::npos);
    EXPECT_NE(reference.find("Jefferson City, Missouri."), std::string::npos);
    // The state's name is heard in the short form "W. Virginia", and the last three pairs follow
    // one another directly.
    EXPECT_NE(reference.find("Charleston, W. Virginia. Madison, Wisconsin. Cheyenne, Wyoming."),
              std::string::npos)
        << reference;
    // A bracket would mean that the countdown had been read out with the pairs.
    EXPECT_EQ(reference.find('['), std::string::npos) << reference;
}

} // namespace
