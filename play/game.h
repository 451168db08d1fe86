// The game: one run from level 0 to the goal.
#pragma once

void playGame();
