// What the driver is asked to run, and what each measurement brings back for the report.
#pragma once

#include "bench/frames.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Options {
    std::string game, baseline, replay, allocCounter, faketime, out;
    bool quick = false;
    std::string only;               // one part: startup, echo, session or game
    std::vector<std::string> terms; // the whole game's terminal types
    std::string dump;               // a folder for every program's output, or none
    bool runs(const char* part) const { return only.empty() || only == part; }
};

// ---- The timed session: idle, the two countdowns, peak memory --------------------------

struct Countdown {
    std::vector<double> steps; // ms
    double totalMs = NAN;
    double earliestStepMs = NAN;
    bool complete = false;
};

struct TimedSessionResults {
    bool ran = false;
    long peakMemoryKb = 0;
    double idleSeconds = 0;
    double idleCpuMsPerMinute = NAN;
    double idleCpuTicksMsPerMinute = NAN;
    std::uint64_t idleBytes = 0;
    double pauseSeconds = 0;
    double pauseCpuMsPerMinute = NAN;
    double pauseCpuTicksMsPerMinute = NAN;
    Countdown instructions, capitals;
    int exitStatus = -1;
};

// ---- The whole game under one terminal type, and its ncurses replay ----------------------

struct ByteKinds {
    std::uint64_t bytes[static_cast<int>(ByteKind::count)] = {};
    std::uint64_t rewrittenGlyphs = 0; // of the glyphs, those on cells that looked the same
};

inline ByteKinds kindsOf(const TerminalModel& model, std::uint64_t rewrittenGlyphs) {
    ByteKinds kinds;
    for (int kind = 0; kind < static_cast<int>(ByteKind::count); ++kind)
        kinds.bytes[kind] = model.bytesOf(static_cast<ByteKind>(kind));
    kinds.rewrittenGlyphs = rewrittenGlyphs;
    return kinds;
}

struct AllocationResults {
    long startup = -1, measured = -1, closing = -1;
    bool markerSeen = false;          // the end of the measured stretch reached the counter
    std::vector<std::string> callers; // where the first measured allocations came from
};

struct ReplayResults {
    bool ran = false;
    std::uint64_t bytes = 0;
    std::vector<std::uint64_t> phaseBytes; // by the game's phases
    ByteKinds kinds;
    // Cells of the phases' last screens that the replay did not reproduce, and phases
    // whose cursor it left elsewhere.
    long cellsDiffering = 0;
    int cursorsDiffering = 0;
    int exitStatus = -1;
};

struct GameRunResults {
    std::string term;
    bool ran = false;
    std::string failure; // why the run stopped, with the screen it stopped at
    std::vector<PhaseTotals> phases;
    PhaseTotals total;
    ByteKinds kinds;
    long resetsAtEnd = 0;
    std::uint64_t redundantAttributeBytes = 0;
    long framesKept = 0;
    int rightAnswers = 0, wrongAnswers = 0, contestsLost = 0, contestsWon = 0;
    int otherKeyScreens = 0; // screens besides the questions and the victory that took a key
    bool backAtMenu = false;
    int exitStatus = -1;
    long peakMemoryKb = 0; // with the preloads
    AllocationResults allocations;
    std::map<std::string, int> unknownSequences;
    ReplayResults replay;
};

// ---- Start-up and key to echo ----------------------------------------------------------

struct TimingResults {
    std::vector<double> gameStartMs, baselineStartMs;
    std::vector<double> gameEchoMs, replayEchoMs;
    long gameFirstScreenKb = 0, baselineKb = 0;
};

} // namespace bench
