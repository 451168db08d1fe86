// The percentage bar: the exact share of right answers and its drawing on the board.
#include "play/percent_bar.h"

#include "console/console.h"

#include <bit>
#include <cstdint>

namespace {

// ---- The share, in whole numbers ----
//
// The percentage is 100 r / n with n = r + w, taken as a floating-point value whose
// division and multiplication truncate. For whole counts that value equals the exact one
// when the share r / n is a dyadic fraction, and lies a hair below it otherwise; every
// comparison below is the exact one, with ties broken downwards for non-dyadic shares.

using Count = std::uint64_t;

// Counting up from 0 in steps of one stalls at 2^53, so no game count is larger; with it
// as the ceiling, 200 r + n stays below 2^61 and nothing overflows.
constexpr double largestCount = 9007199254740992.0; // 2^53

Count wholeCount(double count) {
    if (!(count > 0)) return 0; // also NaN
    if (count >= largestCount) return static_cast<Count>(largestCount);
    return static_cast<Count>(count);
}

// r / n in lowest terms has a power-of-two denominator exactly when the odd part of n
// divides r.
bool isDyadicShare(Count right, Count total) {
    const Count oddPart = total >> std::countr_zero(total);
    return right % oddPart == 0;
}

// How far a truncated quotient a / b reaches: floor(a / b) when the share is dyadic, and
// one less when a / b is whole but the percentage only approaches it from below.
Count reachedWhole(Count dividend, Count divisor, bool dyadic) {
    const Count quotient = dividend / divisor;
    return (dividend % divisor == 0 && !dyadic) ? quotient - 1 : quotient;
}

// ---- The board's cells ----

constexpr int barColumn = 14;
constexpr int barRow = 10;
constexpr int barCells = 51;
constexpr int numberColumn = 38;
constexpr int numberRow = 12;
constexpr int colourRed = 4;
constexpr int colourWhite = 15;
constexpr std::uint8_t fullBlock = 219;

void putBlocks(int count) {
    for (int i = 0; i < count; ++i)
        putChar(fullBlock);
}

} // namespace

PercentShown percentShown(double rightCount, double wrongCount) {
    const Count right = wholeCount(rightCount);
    const Count total = right + wholeCount(wrongCount);
    if (right == 0) return {1, 0};
    const bool dyadic = isDyadicShare(right, total);
    // Red cells: one plus the even thresholds reached, i.e. 1 + floor(p / 2) with p / 2 =
    // 50 r / n. The number: p rounded half up, i.e. floor(p + 1/2) = floor((200 r + n) / 2n).
    const Count halfPercent = reachedWhole(50 * right, total, dyadic);
    const Count rounded = reachedWhole(200 * right + total, 2 * total, dyadic);
    return {static_cast<int>(halfPercent) + 1, static_cast<int>(rounded)};
}

void drawPercentBar(double rightCount, double wrongCount) {
    const PercentShown shown = percentShown(rightCount, wrongCount);
    moveCursor(barColumn, barRow);
    setForeground(colourRed);
    putBlocks(shown.redCells);
    setForeground(colourWhite);
    putBlocks(barCells - shown.redCells);
    // Always three columns, blanks first, so a shorter number leaves nothing behind and
    // the "%" after the field is never reached.
    setForeground(colourWhite);
    moveCursor(numberColumn, numberRow);
    if (shown.number < 100) putChar(' ');
    if (shown.number < 10) putChar(' ');
    putNumber(shown.number);
}
