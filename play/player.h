// The player as every screen knows them: the name given at start-up, and the two
// header lines that stand at the top of the start-up, menu, high-score and victory screens.
#pragma once

#include "console/screen_types.h"

// The player's name for this run; empty until the name entry replaces it.
extern Text40 playerName;

// The two header lines, written at the cursor (just put at (1, 1) by a clear).
void drawHeader();
