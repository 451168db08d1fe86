// The random source: PCG32 (a 64-bit linear congruential state with a permuted
// 32-bit output) and draws by rejection, so that no value of 0..n-1 is favoured.
#include "play/random.h"

#include "console/device.h"

RandomState randomSource = seededState(0);

namespace {

constexpr std::uint64_t multiplier = 6364136223846793005ULL;
constexpr std::uint64_t streamSelector = 0x5645'4C54'5241'4E4FULL; // any constant will do

} // namespace

RandomState seededState(std::uint64_t seed) {
    RandomState generator{0, (streamSelector << 1) | 1};
    nextRandomBits(generator);
    generator.state += seed;
    nextRandomBits(generator);
    return generator;
}

std::uint32_t nextRandomBits(RandomState& generator) {
    const std::uint64_t old = generator.state;
    generator.state = old * multiplier + generator.increment;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    return (xorShifted >> rotation) | (xorShifted << ((32 - rotation) & 31));
}

std::uint32_t rejectionLimit(std::uint32_t n) {
    // 2^32 mod n, worked out in 32 bits: (2^32 - n) mod n.
    return (0U - n) % n;
}

void seedRandom() {
    randomSource = seededState(deviceTimeOfDay());
}

std::uint32_t drawRandom(std::uint32_t n) {
    const std::uint32_t limit = rejectionLimit(n);
    for (;;) {
        const std::uint32_t bits = nextRandomBits(randomSource);
        if (bits >= limit) return bits % n;
    }
}
