// A scripted player for game tests: at every key wait with no keys left it reads the
// question off row 20 and types a right or a wrong answer, as its plan says.
#pragma once

#include "console/line_editor.h"
#include "tests/screen_dump.h"

#include <string>
#include <vector>

// The board as the picture lays it out, over a screen cleared in light grey.
ExpectedScreen freshBoardScreen();

// The state asked about on row 20 ("What is the capital of X? "), or "" when row 20
// holds no question.
std::string stateAskedOnScreen();
// The line on row 20 that announces the contest at the goal.
inline const std::string goalAnnouncement =
    "THUNDERGRUMBLES guards the goal !! Press any key to face him.";
// True when row 20 holds that line alone.
bool goalAnnouncedOnScreen();
// The capital the question table gives for a state ("" for none).
std::string capitalOf(const std::string& state);

// A time of day from `from` on whose game asks about the state of this bank row first.
std::uint64_t timeOfDayAskingFirst(int stateRow, std::uint64_t from);

// A wrong answer no capital can be.
inline const std::string wrongAnswer = "Atlantis";
// The longest the answer line takes: from the question's row it runs over the next two.
inline const std::string longWrongAnswer = std::string(lineEditorCapacity, 'x');

// Starts answering: 'R' types the capital, 'W' a wrong answer, 'L' the long wrong answer,
// one letter per question;
// at the goal's announcement a blank goes on to the contest, whether the plan is used up or not.
// Once the plan is used up, `afterwards` is typed at the next key wait (once), then nothing.
void answerByPlan(const std::string& plan, const std::string& afterwards = "");
// Every answer typed so far (without the Enter).
const std::vector<std::string>& answersTyped();
// Keys typed at a virtual time, into a replay.
struct Slip {
    long atMs;
    std::string keys;
};
// Types every key typed so far once more, each at the virtual time it was typed then: the
// same game again, for a fresh scripted device; `slips` go in among them by their times,
// after the keys typed at the same time.
void typeKeysTypedAgain(const std::vector<Slip>& slips = {});
// The screen as it stood when each planned answer was about to be typed.
const std::vector<ScreenDump>& screensAtQuestions();
// The screen at the key wait where `afterwards` was typed.
const ScreenDump& screenAfterPlan();
