// The kernel's clock and wait by system call. The call must take the time in the layout
// the kernel expects: a 32-bit system has two of each, one with a 32-bit time and one
// with a 64-bit time, and the C library's timespec may be either (-D_TIME_BITS=64).
#include "terminal/kernel_clock.h"

#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(SYS_clock_gettime64) && defined(SYS_ppoll_time64)
// A 32-bit system: the calls with 64-bit times, whatever the C library's time_t is, with
// the kernel's own layout of the time (two 64-bit fields).
struct KernelTime {
    std::int64_t seconds;
    std::int64_t nanoseconds;
};
constexpr long clockCall = SYS_clock_gettime64;
constexpr long pollCall = SYS_ppoll_time64;
#else
// A 64-bit system: one call of each, with the C library's timespec.
struct KernelTime {
    time_t seconds;
    long nanoseconds;
};
static_assert(sizeof(KernelTime) == sizeof(timespec), "timespec is not the kernel's");
constexpr long clockCall = SYS_clock_gettime;
constexpr long pollCall = SYS_ppoll;
#endif

} // namespace

std::int64_t kernelClockNs() {
    KernelTime now = {};
    syscall(clockCall, CLOCK_MONOTONIC, &now);
    return std::int64_t(now.seconds) * 1'000'000'000 + now.nanoseconds;
}

int kernelPoll(pollfd* fds, int count, std::int64_t timeoutNs) {
    const KernelTime timeout = {
        static_cast<decltype(KernelTime::seconds)>(timeoutNs / 1'000'000'000),
        static_cast<decltype(KernelTime::nanoseconds)>(timeoutNs % 1'000'000'000)};
    return static_cast<int>(syscall(pollCall, fds, count, &timeout, nullptr, 0));
}
