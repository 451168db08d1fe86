// The kernel's clock and wait that time the escape delay, against the C library's: on a
// 32-bit build with 64-bit time a call in the wrong layout reads garbage or waits not at all.
#include "terminal/kernel_clock.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

std::int64_t libraryClockNs() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

TEST(KernelClock, ReadsTheSameMonotonicClockAsTheCLibrary) {
    const std::int64_t before = libraryClockNs();
    const std::int64_t kernel = kernelClockNs();
    const std::int64_t after = libraryClockNs();
    EXPECT_GE(kernel, before);
    EXPECT_LE(kernel, after);
}

// Only the lower bound is looked at: a busy machine may end a wait late, never early.
TEST(KernelClock, PollWaitsAtLeastItsTimeout) {
    for (const std::int64_t timeoutNs : {std::int64_t(25'000'000), std::int64_t(1'200'000'000)}) {
        const std::int64_t start = libraryClockNs();
        EXPECT_EQ(kernelPoll(nullptr, 0, timeoutNs), 0);
        EXPECT_GE(libraryClockNs() - start, timeoutNs) << "timeout " << timeoutNs << " ns";
    }
}

} // namespace
