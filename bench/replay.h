// The ncurses replay of a run's frames, on a pty of its own under the same terminal type:
// its bytes phase by phase, and whether it showed the screens the game showed.
#pragma once

#include "bench/frames.h"
#include "bench/results.h"

#include <string>

namespace bench {

ReplayResults replayFrames(const Options& options, const std::string& term,
                           const std::string& framesPath, const FrameRecorder& recorded);

} // namespace bench
