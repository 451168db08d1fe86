// The game: one run from level 0 to the goal, its state and the texts of the
// current encounter.
#pragma once

#include "console/screen_types.h"

#include <cstdint>

inline constexpr std::uint8_t goalLevel = 50;

struct GameState {
    std::uint8_t level; // 0 to goalLevel
    // Whole values only; floating-point because the percentage is worked out from them.
    double rightCount;
    double wrongCount;
};

// The running game; reset at the start of every game, kept after it ends.
extern GameState gameState;
// Who blocks the way in this encounter (set by pickOpponent).
extern Text40 opponentName;
// The state asked about (set by pickQuestion, with capitalName).
extern Text40 stateName;
// The one right answer for stateName.
extern Text40 capitalName;
// The player's answer as read, its first 40 characters.
extern Text40 answerText;

// A whole game: the board, then encounters until the level reaches the goal, then the
// contest there once announced; a lost contest sends the player back to the start, a won one ends
// the game.
void playGame();
// Fresh state, seed and journey, the board and the player's name on it.
void startGame();
// After a lost contest: the board again at level 0, with the counts and the bar so far.
void resumeAtStart();
// The question about stateName on row 20 in the game's colours; the cursor stays after its "? ".
void askCapitalOfState();
// The player's answer, read in white at the cursor into answerText.
void readAnswer();
// One question, its answer and the board brought up to date; true once the goal is reached.
bool playEncounter();
// At the goal, with level 50 shown: rows 18 and 19 emptied, THUNDERGRUMBLES announced on
// row 20, and a key typed after the announcement stood.
void announceContest();
