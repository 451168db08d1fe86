// Runs the ncurses replay of a run's frames. The replay stops after the last frame of each
// phase and says so on a pipe; the driver then takes the bytes so far as the phase's, holds
// the replay's screen against the game's, and lets it go on.
#include "bench/replay.h"

#include "bench/common.h"
#include "bench/pty_program.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

struct SyncPipes {
    int go[2] = {-1, -1};   // driver to replay: on to the next phase
    int done[2] = {-1, -1}; // replay to driver: a phase is shown
    SyncPipes() {
        if (pipe(go) != 0 || pipe(done) != 0) failRun("cannot make the replay's pipes");
        // The driver's ends stay out of the replay.
        fcntl(go[1], F_SETFD, FD_CLOEXEC);
        fcntl(done[0], F_SETFD, FD_CLOEXEC);
        fcntl(done[0], F_SETFL, O_NONBLOCK);
    }
    ~SyncPipes() {
        for (int fd : {go[0], go[1], done[0], done[1]})
            if (fd >= 0) close(fd);
    }
    void closeReplayEnds() {
        close(go[0]);
        close(done[1]);
        go[0] = done[1] = -1;
    }
};

} // namespace

ReplayResults replayFrames(const Options& options, const std::string& term,
                           const std::string& framesPath, const FrameRecorder& recorded) {
    ReplayResults results;
    SyncPipes pipes;
    PtyProgram replay({options.replay, "--sync", std::to_string(pipes.go[0]),
                       std::to_string(pipes.done[1]), framesPath},
                      {"TERM=" + term});
    pipes.closeReplayEnds();

    const std::size_t phaseCount = recorded.phases.size();
    results.phaseBytes.assign(phaseCount, 0);
    std::uint64_t counted = 0;
    for (std::size_t phase = 0; phase < phaseCount; ++phase) {
        const PhaseScreen& screen = recorded.screens[phase];
        if (!screen.seen) continue; // no frame of its own
        char note = 0;
        replay.expect([&](const TerminalModel&) { return read(pipes.done[0], &note, 1) == 1; }, 60,
                      "the replay of the phase \"" + recorded.phases[phase].name + "\"");
        replay.drain();
        results.phaseBytes[phase] += replay.bytesRead - counted;
        counted = replay.bytesRead;
        const Cell* cells = replay.model.cells();
        for (int i = 0; i < modelCells; ++i)
            if (visibleLook(cells[i]) != screen.looks[i]) ++results.cellsDiffering;
        if (std::min(replay.model.cursorColumn(), modelColumns - 1) != screen.cursorColumn ||
            replay.model.cursorRow() != screen.cursorRow)
            ++results.cursorsDiffering;
        if (write(pipes.go[1], "g", 1) != 1) failRun("cannot write to the replay's pipe");
    }
    results.exitStatus = replay.waitExit(10);
    // Its exit belongs with the game's Quit, the last phase.
    results.phaseBytes.back() += replay.bytesRead - counted;
    results.bytes = replay.bytesRead;
    results.kinds = kindsOf(replay.model, replay.rewrittenGlyphBytes);
    results.ran = true;
    return results;
}

} // namespace bench
