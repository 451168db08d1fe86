// The game's random source: a small PCG32 generator, seeded from the time of day at
// the start of every game, with draws that are uniform over 0..n-1.
#pragma once

#include <cstdint>

struct RandomState {
    std::uint64_t state;
    std::uint64_t increment; // odd; selects the generator's stream
};

// The one generator the pickers draw from; seeded by seedRandom.
extern RandomState randomSource;

// Seeds randomSource from the device's time of day, so that each game differs.
void seedRandom();
// A uniform whole number in 0..n-1 from randomSource (n from 1 to 2^32 - 1).
std::uint32_t drawRandom(std::uint32_t n);

// ---- The generator's pure parts -------------------------------------------------

RandomState seededState(std::uint64_t seed);
// Advances the state and returns the next 32 raw bits.
std::uint32_t nextRandomBits(RandomState& generator);
// Raw values below this are redrawn: the rest fall evenly on 0..n-1 under "mod n".
std::uint32_t rejectionLimit(std::uint32_t n);
