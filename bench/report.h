// The report: every figure beside its target, as a Markdown table with the tables of
// where the bytes went, and the same figures on the terminal.
#pragma once

#include "bench/results.h"

#include <vector>

namespace bench {

struct RunResults {
    TimingResults timing;
    TimedSessionResults session;
    std::vector<GameRunResults> games; // one for each terminal type
};

void writeReport(const Options& options, const RunResults& results);

} // namespace bench
