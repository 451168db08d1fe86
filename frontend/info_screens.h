// The two timed information screens the menu starts: instructions and the capitals reference.
#pragma once

// The instructions picture over the menu, then the countdown.
void showInstructions();
// The State Capitals picture over the menu, then the countdown.
void showCapitalsReference();
// "[20]" down to "[01]" in white at (column, row), one step every 3333 ms.
void runCountdown(int column, int row);
