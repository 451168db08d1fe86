// The random source: seeding from the time of day, the rejection limit, and draws
// that cover 0..n-1 evenly, with no bias towards the low values.
#include "play/random.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RandomTest, RejectionLimitIsTwoToThe32ModN) {
    struct Case {
        std::uint32_t n, limit;
    } cases[] = {{1, 0},           {2, 0},
                 {15, 1},          {30, 16},
                 {50, 46},         {3, 1},
                 {0x80000000u, 0}, {0xC0000000u, 0x40000000u},
                 {0xFFFFFFFFu, 1}, {0x80000001u, 0x7FFFFFFFu}};
    for (const Case& c : cases)
        EXPECT_EQ(rejectionLimit(c.n), c.limit) << c.n;
}

TEST(RandomTest, SeedComesFromTheTimeOfDay) {
    auto firstDraws = [](std::uint64_t timeOfDay) {
        startScriptedConsole();
        setTimeOfDay(timeOfDay);
        seedRandom();
        std::vector<std::uint32_t> draws;
        for (int i = 0; i < 20; ++i)
            draws.push_back(drawRandom(50));
        return draws;
    };
    const auto once = firstDraws(1'700'000'000'123'456);
    EXPECT_EQ(firstDraws(1'700'000'000'123'456), once);
    EXPECT_NE(firstDraws(1'700'000'000'123'457), once); // a microsecond later
}

// Chi-square over the three sizes the pickers use: far from uniform fails.
TEST(RandomTest, DrawsCoverEveryValueEvenly) {
    randomSource = seededState(42);
    for (std::uint32_t n : {15u, 30u, 50u}) {
        const int perValue = 2000;
        std::vector<int> counts(n, 0);
        for (std::uint32_t i = 0; i < n * perValue; ++i) {
            const std::uint32_t r = drawRandom(n);
            ASSERT_LT(r, n);
            ++counts[r];
        }
        double chiSquare = 0;
        for (int count : counts)
            chiSquare += double(count - perValue) * (count - perValue) / perValue;
        // Well above the 99.9th percentile for n - 1 = 49 degrees of freedom (about 86).
        EXPECT_LT(chiSquare, 100.0) << "n = " << n;
    }
}

// With n = 3 * 2^30, "bits mod n" would give the lowest third of the range half the time.
TEST(RandomTest, LargeRangesHaveNoModuloBias) {
    randomSource = seededState(7);
    const std::uint32_t n = 0xC0000000u;
    const int draws = 30000;
    int lowThird = 0;
    for (int i = 0; i < draws; ++i)
        if (drawRandom(n) < 0x40000000u) ++lowThird;
    EXPECT_NEAR(double(lowThird) / draws, 1.0 / 3, 0.02);
}

} // namespace
