// The session in real time, for what needs the game's own clocks: a minute idle at the
// menu, both information screens' countdowns step by step, the CPU they take, and the
// peak memory of a session that goes on to a few encounters of the game.
#pragma once

#include "bench/results.h"

namespace bench {

TimedSessionResults runTimedSession(const Options& options);

} // namespace bench
