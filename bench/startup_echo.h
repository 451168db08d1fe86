// Start to the first screen (the game beside the ncursesw baseline) and key to echo (the
// game beside the ncurses replay echoing the same key on the same screen).
#pragma once

#include "bench/results.h"

namespace bench {

void measureStartUp(const Options& options, int runs, TimingResults& results);
void measureEcho(const Options& options, int samples, TimingResults& results);

} // namespace bench
