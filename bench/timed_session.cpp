// The timed session: the name typed at a person's pace, 60 s idle at the menu, the
// instructions and the State Capitals counted down, five encounters, then the break.
#include "bench/timed_session.h"

#include "bench/common.h"
#include "bench/pty_program.h"
#include "bench/screens.h"
#include "bench/whole_game.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

constexpr double keyGap = 0.12; // seconds between a person's keys

// Follows the counter at (column, row) (0-based) and stamps each new value's arrival;
// the countdown ends when the menu is back. `during` gets the CPU from "[20]" to the menu.
Countdown timeCountdown(PtyProgram& game, int column, int row, CpuReading* during) {
    std::vector<double> stamps;
    std::string shown;
    game.afterRead = [&](double at) {
        const auto counter = counterShown(game.model, column, row);
        if (counter && *counter != shown) {
            shown = *counter;
            stamps.push_back(at);
        }
    };
    game.expect([&](const TerminalModel&) { return !stamps.empty(); }, 5, "the counter's [20]");
    const CpuReading before = game.cpu();
    game.expect(menuShown, 90, "the menu after the countdown");
    const double menuAt = game.lastDataAt;
    const CpuReading after = game.cpu();
    game.afterRead = nullptr;
    if (during != nullptr) {
        during->ticksSeconds = after.ticksSeconds - before.ticksSeconds;
        during->runSeconds = after.runSeconds - before.runSeconds;
        during->at = after.at - before.at;
    }
    Countdown result;
    stamps.push_back(menuAt);
    for (std::size_t i = 1; i < stamps.size(); ++i)
        result.steps.push_back((stamps[i] - stamps[i - 1]) * 1000);
    result.complete = result.steps.size() == 20;
    result.totalMs = (stamps.back() - stamps.front()) * 1000;
    // A stamp delivered late makes the next step look short: a step counts as early only
    // by as much as it is early both against the step before and against its place on the
    // 3,333 ms timeline from "[20]".
    result.earliestStepMs = INFINITY;
    for (std::size_t i = 0; i < result.steps.size(); ++i) {
        const double onTimeline = (stamps[i + 1] - stamps.front()) * 1000 - 3333.0 * double(i + 1);
        const double early = std::max(result.steps[i] - 3333, onTimeline);
        result.earliestStepMs = std::min(result.earliestStepMs, 3333 + early);
    }
    return result;
}

double perMinute(double seconds, double overSeconds) {
    return seconds * 1000 / (overSeconds / 60);
}

} // namespace

TimedSessionResults runTimedSession(const Options& options) {
    std::vector<std::string> env;
    if (options.quick) env = {"LD_PRELOAD=" + options.faketime, "FAKETIME=+0 x20"};
    PtyProgram game({options.game}, env);
    TimedSessionResults results;
    enterName(game, nullptr, keyGap);

    // Idle at the menu: nothing to draw, nothing to spend.
    results.idleSeconds = options.quick ? 5 : 60;
    game.settle();
    const std::uint64_t bytesBefore = game.bytesRead;
    const CpuReading idleStart = game.cpu();
    game.pumpFor(results.idleSeconds);
    const CpuReading idleEnd = game.cpu();
    results.idleBytes = game.bytesRead - bytesBefore;
    results.idleCpuMsPerMinute =
        perMinute(idleEnd.runSeconds - idleStart.runSeconds, idleEnd.at - idleStart.at);
    results.idleCpuTicksMsPerMinute =
        perMinute(idleEnd.ticksSeconds - idleStart.ticksSeconds, idleEnd.at - idleStart.at);

    game.type("1");
    CpuReading pause;
    results.instructions = timeCountdown(game, 59, 13, &pause);
    results.pauseSeconds = pause.at;
    results.pauseCpuMsPerMinute = perMinute(pause.runSeconds, pause.at);
    results.pauseCpuTicksMsPerMinute = perMinute(pause.ticksSeconds, pause.at);
    game.pumpFor(0.5);
    game.type("3");
    results.capitals = timeCountdown(game, 74, 20, nullptr);

    // A few encounters, so that the board and its verdicts are in the peak memory.
    game.pumpFor(0.5);
    game.press("2");
    for (int encounter = 0; encounter < 5; ++encounter) {
        game.expectKeyWait([](const TerminalModel& m) { return questionAsked(m).has_value(); }, 10,
                           "a question");
        const std::string state = *questionAsked(game.model);
        game.pumpFor(0.6);
        const bool right = encounter != 2;
        typeAnswer(game, state, right, keyGap);
        game.press("\r");
        game.expect([&](const TerminalModel& m) { return verdictShown(m, right); }, 5,
                    "the verdict");
    }
    game.expectKeyWait([](const TerminalModel& m) { return questionAsked(m).has_value(); }, 10,
                       "the board after the last verdict");
    results.peakMemoryKb = game.peakMemoryKb();
    game.type("\x03");
    results.exitStatus = game.waitExit(5);
    results.ran = true;
    return results;
}

} // namespace bench
