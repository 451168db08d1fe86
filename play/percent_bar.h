// The percentage bar under the board's scale and the number between ">>>" and "%":
// the share of right answers, worked out exactly from the two counts, and its drawing.
#pragma once

// What the bar and the number show for one pair of counts.
struct PercentShown {
    int redCells; // 1 to 51: one cell for 0 per cent and one more for every two points
    int number;   // 0 to 100, the percentage rounded to the nearest whole, halves up
};

// Counts are whole values; negative or NaN counts count as 0, and anything above 2^53
// (where a double can no longer be raised by one) as 2^53.
PercentShown percentShown(double rightCount, double wrongCount);

// Redraws all 51 bar cells on row 10 and the three-column number on row 12; leaves the
// cursor at (41, 12), just before the board's "%", and the foreground white.
void drawPercentBar(double rightCount, double wrongCount);
