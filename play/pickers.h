// The three random choices of an encounter: who asks, which state, and the colour
// of the prompt line. Each draws once from the random source.
#pragma once

// Sets opponentName to one of the thirty opponents.
void pickOpponent();
// Sets stateName and capitalName from one row of the question table.
void pickQuestion();
// Sets the foreground to a colour 1 to 15, without blink; writes nothing.
void pickPromptColour();
