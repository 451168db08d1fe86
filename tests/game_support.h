// A scripted player for game tests: at every key wait with no keys left it reads the
// question off row 20 and types a right or a wrong answer, as its plan says.
#pragma once

#include "tests/screen_dump.h"

#include <string>
#include <vector>

// The board as the picture lays it out, over a screen cleared in light grey.
ExpectedScreen freshBoardScreen();

// The state asked about on row 20 ("What is the capital of X? "), or "" when row 20
// holds no question.
std::string stateAskedOnScreen();
// The capital the question table gives for a state ("" for none).
std::string capitalOf(const std::string& state);

// A wrong answer no capital can be.
inline const std::string wrongAnswer = "Atlantis";

// Starts answering: 'R' types the capital, 'W' a wrong answer, one letter per question.
// Once the plan is used up, `afterwards` is typed at the next key wait (once), then nothing.
void answerByPlan(const std::string& plan, const std::string& afterwards = "");
// Every answer typed so far (without the Enter).
const std::vector<std::string>& answersTyped();
// The same, as keys: each answer followed by Enter, to type ahead in a replay of the game.
std::string answerKeysTyped();
// The screen as it stood when each planned answer was about to be typed.
const std::vector<ScreenDump>& screensAtQuestions();
// The screen at the key wait where `afterwards` was typed.
const ScreenDump& screenAfterPlan();
