// The final contest at the goal: THUNDERGRUMBLES asks the capital of every state once,
// in a shuffled order. One mistake sends the player back to the start; fifty right
// answers win the game, which ends on the victory screen.
#pragma once

#include "console/screen_types.h"
#include "content/question_bank.h"
#include "play/won_games.h"

#include <cstdint>

// One game from its first question to the victory: what the victory screen tells.
struct Journey {
    std::uint64_t startMs; // the device clock at the first question
    std::uint32_t contestsTried;
    std::uint32_t contestRightCount; // right answers in every contest so far
    bool missed[stateCount]; // by bank row: a state answered wrong on the way, in play or contest
};

// The journey of the running game; restarted with every game.
extern Journey journey;
// The current contest's questions as bank rows, each row once.
extern std::uint8_t contestOrder[stateCount];

// A fresh journey: its clock starts now, no contest tried, no state missed.
void startJourney();
// Marks the state of that name (a bank state name) as missed on the way.
void noteMissedState(const Text40& state);

// The contest, from its screen to its last answer; true when all fifty were right, in which
// case the victory screen has been shown, the game recorded and a fresh key read.
bool playContest();

// The victory screen for a won game and its rank in the run's table (0: not in the ten),
// with the journey's missed states; returns once a key typed after it stood has been read.
void showVictory(const WonGame& game, int rank);

// ---- Its parts --------------------------------------------------------------------------

// The bank rows 0 to 49 in an order drawn from the game's random source, every order as
// likely as every other (Fisher-Yates, each swap one uniform draw).
void shuffleStateRows(std::uint8_t (&rows)[stateCount]);
// The bank row of a state name, or -1 when it is none.
int stateRowOf(const Text40& state);
