// The whole game as the benchmark plays it, every key decided from the screen: the name,
// both information screens, wrong and right answers to the goal, a lost contest, the way
// back to the goal, a won contest, the victory, the high scores and Quit.
#pragma once

#include "bench/frames.h"
#include "bench/pty_program.h"
#include "bench/results.h"

#include <string>

namespace bench {

// Types the capital of `state` (in lower case when `right` is false) a key at a time,
// each after the last one's echo and `keyGap` seconds, checks the echo, and leaves Enter
// to the caller.
void typeAnswer(PtyProgram& game, const std::string& state, bool right, double keyGap);

// Enters the player's name and confirms it; returns at the menu.
void enterName(PtyProgram& game, FrameRecorder* frames, double keyGap);

// From the first screen to the Quit key, with the phases marked on `frames`. With
// `allocationMarker`, SIGURG goes to the game at the menu before Quit.
void playWholeGame(PtyProgram& game, FrameRecorder& frames, GameRunResults& results,
                   bool allocationMarker);

// The whole game under one terminal type, with the game's clocks twenty times fast and its
// heap allocations counted, then its frames replayed through ncurses.
GameRunResults runWholeGame(const Options& options, const std::string& term);

} // namespace bench
