// The board and its moving parts: the picture, the level field, the verdicts with
// the right and wrong counts, and the player's marker on the track.
#pragma once

#include <cstdint>

// Decodes the board picture over the screen; cursor and colour stay as they were.
void showBoard();
// The level in its two-column field on row 16.
void showLevel(std::uint8_t level);
// "You may pass !!" as a line at the cursor, the pause, then the new right count.
void showRightVerdict(double rightCount);
// "You are not going anywhere !!" as a line at the cursor, the pause, then the new wrong count.
void showWrongVerdict(double wrongCount);
// The right count in its field on row 16, without a verdict.
void showRightCount(double rightCount);
// The wrong count in its field on row 16, without a verdict.
void showWrongCount(double wrongCount);
// Row 24 from column 14 blanked, then the marker at column 14 + level (none at the goal).
void drawTrackMarker(std::uint8_t level);
