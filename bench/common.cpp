// The driver's small helpers: the clock, medians and number formats.
#include "bench/common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace bench {

// Stateless helpers that callers combine freely; spread builds its text from median and format, so
// their rules for empty input and length apply there too.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Sorts its own copy, so the caller's order survives; 1, 2, 4, 10 gives (2 + 4) / 2 = 3.
double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string format(const char* pattern, double value) {
    // Text past 63 characters is cut; pattern must consume exactly one double.
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string withThousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 27483 the comma comes at i = 2, with three digits left; i > 0 stops 483 becoming
        // ",483".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string spread(const std::vector<double>& values, const char* pattern) {
    // Without this, min_element would return end(), which must not be dereferenced.
    if (values.empty()) return "–";
    return format(pattern, *std::min_element(values.begin(), values.end())) + " / " +
           format(pattern, median(values)) + " / " +
           format(pattern, *std::max_element(values.begin(), values.end()));
}

void failRun(const std::string& what) {
    throw std::runtime_error(what);
}

} // namespace bench
