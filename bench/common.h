// Small helpers every part of the benchmark driver uses: the clock, medians, number
// formats, and how a run fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Seconds on the monotonic clock.
double now();
double median(std::vector<double> values);
// One number through a printf pattern.
std::string format(const char* pattern, double value);
// 27483 as "27,483".
std::string withThousands(std::uint64_t value);
// "min / median / max" of the values, each through the pattern.
std::string spread(const std::vector<double>& values, const char* pattern);
// Ends the run with a message (the driver's main prints it).
[[noreturn]] void failRun(const std::string& what);

} // namespace bench
