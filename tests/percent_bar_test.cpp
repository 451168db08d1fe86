// The percentage bar: the threshold cases, every small pair of counts against an
// independent exact reference, large counts against truncating floating point, and the
// bar and number as drawn on the screen.
#include "play/percent_bar.h"

#include "console/console.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

// ---- References ----

// The share taken as a rational: the percentage reaches a value a / b (b > 0) when
// 100 r / n is above it, or equal to it with a share whose reduced denominator is a power
// of two. The bar counts the even thresholds reached and the number the half-points
// 0.5, 1.5, ..., 99.5 reached, one by one.
PercentShown exactReference(std::uint64_t r, std::uint64_t w) {
    if (r == 0) return {1, 0};
    if (w == 0) return {51, 100};
    const std::uint64_t n = r + w;
    std::uint64_t denominator = n / std::gcd(r, n);
    while (denominator % 2 == 0)
        denominator /= 2;
    const bool exact = denominator == 1;
    auto reaches = [&](std::uint64_t a, std::uint64_t b) {
        const std::uint64_t lhs = 100 * r * b;
        const std::uint64_t rhs = a * n;
        return lhs > rhs || (lhs == rhs && exact);
    };
    PercentShown shown{1, 0};
    for (std::uint64_t threshold = 2; threshold <= 100; threshold += 2)
        if (reaches(threshold, 1)) ++shown.redCells;
    for (std::uint64_t half = 1; half <= 199; half += 2)
        if (reaches(half, 2)) ++shown.number;
    return shown;
}

// Division and multiplication cut toward zero in double precision, as a floating-point
// implementation would do it; good for counts adding up to less than 10^9.
PercentShown truncatingReference(double r, double w) {
    double p = 0;
    if (r == 0) {
        p = 0;
    } else if (w == 0) {
        p = 100;
    } else {
        const int saved = std::fegetround();
        std::fesetround(FE_TOWARDZERO);
        volatile double total = r + w;
        volatile double share = r / total;
        volatile double percent = share * 100.0;
        std::fesetround(saved);
        p = percent;
    }
    const double whole = std::floor(p);
    return {static_cast<int>(std::floor(p / 2)) + 1,
            static_cast<int>(whole) + (p - whole >= 0.5 ? 1 : 0)};
}

::testing::AssertionResult shows(PercentShown actual, PercentShown expected) {
    if (actual.redCells == expected.redCells && actual.number == expected.number)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "red cells " << actual.redCells << " number " << actual.number
           << ", expected red cells " << expected.redCells << " number " << expected.number;
}

// ---- The rule ----

struct CountCase {
    double right, wrong;
    int redCells, number;
};

TEST(PercentShownTest, ThresholdCases) {
    const CountCase cases[] = {
        {0, 0, 1, 0},    {0, 1, 1, 0},    {0, 49, 1, 0},    {0, 1000, 1, 0},  // nothing right
        {1, 49, 1, 2},                                                        // just below 2
        {1, 39, 2, 2},                                                        // below 2.5
        {1, 9, 5, 10},                                                        // below 10
        {1, 7, 7, 13},   {7, 1, 44, 88},  {3, 5, 19, 38},   {5, 3, 32, 63},   // exact halves
        {39, 1, 49, 97}, {3, 197, 1, 1},  {1, 199, 1, 0},                     // inexact halves
        {1, 3, 13, 25},  {1, 2, 17, 33},  {2, 1, 34, 67},   {49, 1, 49, 98},  // whole shares
        {1, 1, 26, 50},  {7, 7, 26, 50},  {20, 20, 26, 50}, {49, 49, 26, 50}, // one half
        {1, 0, 51, 100}, {2, 0, 51, 100}, {50, 0, 51, 100}, {99, 1, 50, 99},  // all right
        {1, 255, 1, 0},  {1, 63, 1, 2},   {1, 127, 1, 1},                     // tiny dyadic
    };
    for (const CountCase& c : cases)
        EXPECT_TRUE(shows(percentShown(c.right, c.wrong), {c.redCells, c.number}))
            << c.right << " right, " << c.wrong << " wrong";
}

// Values no game reaches still give a sensible bar: fractions are dropped, negative
// and NaN counts count as none, and counts are capped at 2^53.
TEST(PercentShownTest, CountsOutsideTheGameRange) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CountCase cases[] = {
        {2.7, 1.2, 34, 67},   {-3, 2, 1, 0},
        {2, -3, 51, 100},     {nan, 5, 1, 0},
        {5, nan, 51, 100},    {infinity, 1, 50, 100},
        {1e300, 1, 50, 100},  {infinity, infinity, 26, 50},
        {1, infinity, 1, 0},  {9007199254740992.0, 9007199254740991.0, 26, 50},
        {1e18, 3e18, 26, 50},
    };
    for (const CountCase& c : cases)
        EXPECT_TRUE(shows(percentShown(c.right, c.wrong), {c.redCells, c.number}))
            << c.right << " right, " << c.wrong << " wrong";
}

TEST(PercentShownTest, EverySmallPairMatchesTheExactReference) {
    int failures = 0;
    for (int r = 0; r <= 200 && failures < 10; ++r)
        for (int w = 0; w <= 200 && failures < 10; ++w) {
            const auto result = shows(percentShown(r, w), exactReference(r, w));
            if (!result) ++failures;
            EXPECT_TRUE(result) << r << " right, " << w << " wrong";
        }
}

// Counts below 10^9 in all: random pairs, plus multiples of the threshold shares and
// their neighbours, where a slip in the tie rule would show.
TEST(PercentShownTest, LargeCountsMatchBothReferences) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    const std::pair<std::uint64_t, std::uint64_t> shares[] = {
        {1, 1}, {1, 49}, {1, 39}, {1, 9}, {1, 7}, {7, 1}, {49, 1}, {39, 1}, {1, 3}, {3, 5}, {1, 4}};
    for (std::uint64_t m : {3ULL, 1024ULL, 99991ULL, 1048576ULL, 19999999ULL})
        for (auto [r, w] : shares)
            for (std::uint64_t nudge : {0ULL, 1ULL}) {
                pairs.push_back({r * m, w * m + nudge});
                pairs.push_back({r * m + nudge, w * m});
            }
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<std::uint64_t> total(1, 999999999);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t n = total(random);
        const std::uint64_t r = std::uniform_int_distribution<std::uint64_t>(0, n)(random);
        pairs.push_back({r, n - r});
    }
    int failures = 0;
    for (auto [r, w] : pairs) {
        const double right = static_cast<double>(r), wrong = static_cast<double>(w);
        const PercentShown shown = percentShown(right, wrong);
        const auto exact = shows(shown, exactReference(r, w));
        const auto truncated = shows(shown, truncatingReference(right, wrong));
        if (!exact || !truncated) ++failures;
        EXPECT_TRUE(exact) << r << " right, " << w << " wrong (exact)";
        EXPECT_TRUE(truncated) << r << " right, " << w << " wrong (truncating)";
        if (failures >= 10) break;
    }
}

// ---- Drawing ----

constexpr std::uint8_t block = 219;

class PercentBarTest : public ::testing::Test {
  protected:
    // Rows 9 to 13 full of leftovers in a colour the bar never uses, with the frame of
    // the number field where the board has it and a stale "888" inside.
    void SetUp() override {
        startScriptedConsole();
        for (int y = 9; y <= 13; ++y)
            paint(1, y, std::string(80, 'x'), 0x5E);
        paint(33, 12, ">>>  888%  <<<", 0x0F);
        moveCursor(5, 3);
        before = dumpScreen();
    }

    static void paint(int x, int y, const std::string& text, TextAttribute attribute) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            ScreenCell& cell = cellBuffer[(y - 1) * screenColumns + (x - 1) + int(i)];
            cell.character = static_cast<std::uint8_t>(text[i]);
            cell.attribute = attribute;
        }
    }

    // The leftovers with the bar and the number drawn in, the cursor after the number.
    ExpectedScreen drawn(int redCells, const std::string& number, TextAttribute background = 0) {
        return ExpectedScreen(before)
            .fill(14, 10, redCells, block, TextAttribute(background | 4))
            .fill(14 + redCells, 10, 51 - redCells, block, TextAttribute(background | 15))
            .put(38, 12, number, TextAttribute(background | 15))
            .cursor(41, 12);
    }

    ScreenDump before;
};

// A run of calls on one screen: every call rewrites all 51 cells and all three
// columns, so a bar that shrinks keeps no red and a shorter number no stale digit.
TEST_F(PercentBarTest, EveryCallRewritesTheWholeBarAndField) {
    struct Step {
        double right, wrong;
        int redCells;
        const char* number;
    } steps[] = {
        {1, 0, 51, "100"}, {1, 1, 26, " 50"}, {1, 9, 5, " 10"},  {1, 19, 3, "  5"},
        {0, 5, 1, "  0"},  {7, 1, 44, " 88"}, {1, 49, 1, "  2"}, {49, 1, 49, " 98"},
        {1, 3, 13, " 25"}, {2, 0, 51, "100"}, {1, 10, 5, "  9"}, {99, 1, 50, " 99"},
        {0, 0, 1, "  0"},
    };
    for (const Step& s : steps) {
        drawPercentBar(s.right, s.wrong);
        EXPECT_TRUE(screensMatch(drawn(s.redCells, s.number), dumpScreen()))
            << s.right << " right, " << s.wrong << " wrong";
        EXPECT_EQ(currentAttribute, 0x0F);
    }
}

// The colours change only the foreground: the background stays and a blink left on by the
// verdict goes.
TEST_F(PercentBarTest, KeepsTheBackgroundAndDropsTheBlink) {
    currentAttribute = 0x9E;
    drawPercentBar(1, 7);
    EXPECT_TRUE(screensMatch(drawn(7, " 13", 0x10), dumpScreen()));
    EXPECT_EQ(currentAttribute, 0x1F);
}

} // namespace
