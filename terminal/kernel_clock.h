// The kernel's own monotonic clock and wait, for the escape delay. That delay is about how
// fast a terminal sends the bytes of one sequence, so it is asked by system call: the tests
// run the game's clock many times fast (libfaketime replaces the C library's clock and
// wait functions), and a delay shortened with it would split sequences into Esc and letters.
#pragma once

#include <cstdint>
#include <poll.h>

// CLOCK_MONOTONIC in nanoseconds, straight from the kernel.
std::int64_t kernelClockNs();
// ppoll(2) on the kernel's clock: at most timeoutNs (0 or more) for one of `fds`.
int kernelPoll(pollfd* fds, int count, std::int64_t timeoutNs);
