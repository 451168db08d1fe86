// Start-up and key-to-echo times, each program on its own pty in the same environment.
#include "bench/startup_echo.h"

#include "bench/common.h"
#include "bench/frames.h"
#include "bench/pty_program.h"
#include "bench/screens.h"

#include <cstdio>
#include <sched.h>
#include <unistd.h>

namespace bench {

namespace {

// From the fork to the first screen complete, cursor placed.
double timeToFirstScreen(PtyProgram& program, const Predicate& shown) {
    program.expect(shown, 5, "the first screen");
    return (program.lastDataAt - program.startedAt) * 1000;
}

// From the byte written to the pty to the read that completes its echo.
double timeEcho(PtyProgram& program, bool letter) {
    program.settle();
    program.pumpFor(0.01);
    program.send(letter ? "a" : "\x7f");
    program.expect(
        [letter](const TerminalModel& m) {
            return textAt(m, 12, 0, 1) == (letter ? "a" : " ") &&
                   m.cursorColumn() == (letter ? 1 : 0) && m.cursorRow() == 12;
        },
        2, letter ? "the echo of a letter" : "the echo of Backspace");
    return (program.lastDataAt - program.lastSentAt) * 1000;
}

// The driver, and the programs it starts, on the one CPU the driver runs on: an echo is
// then the work of the kernel's pty and of the program, not how far the scheduler
// placed the program from the driver (unpinned, the ratio of the two medians went from
// 0.75 to 1.02 over four runs). The driver's own CPUs again when it goes out of scope.
class OneCpu {
  public:
    OneCpu() {
        pinned = sched_getaffinity(0, sizeof before, &before) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        pinned = pinned && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu() {
        if (pinned) sched_setaffinity(0, sizeof before, &before);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

  private:
    cpu_set_t before;
    bool pinned = false;
};

} // namespace

void measureStartUp(const Options& options, int runs, TimingResults& results) {
    for (int run = 0; run < runs; ++run) {
        {
            PtyProgram game({options.game}, {});
            results.gameStartMs.push_back(timeToFirstScreen(game, namePromptShown));
            game.settle();
            results.gameFirstScreenKb = game.peakMemoryKb();
            game.type("\x03");
            game.waitExit(5);
        }
        {
            PtyProgram baseline({options.baseline}, {});
            results.baselineStartMs.push_back(timeToFirstScreen(baseline, baselineScreenShown));
            baseline.settle();
            results.baselineKb = baseline.peakMemoryKb();
            baseline.type("q");
            baseline.waitExit(5);
        }
    }
}

// On the name line, "a" and Backspace in turn. The replay shows the game's name prompt as
// the game drew it and echoes in the style the game's echo has; the two take turns, key
// by key, so that both see the same machine, and all three share one CPU.
void measureEcho(const Options& options, int samples, TimingResults& results) {
    const OneCpu oneCpu;
    PtyProgram game({options.game}, {});
    char framesPath[] = "/tmp/veltrano-prompt.XXXXXX";
    const int fd = mkstemp(framesPath);
    std::FILE* frames = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (frames == nullptr) failRun("cannot write the name prompt's frame");
    {
        FrameRecorder prompt;
        prompt.attach(game);
        prompt.keepFrames(frames);
        game.expectKeyWait(namePromptShown, 5, "the name prompt");
        game.onBytes = nullptr;
        game.onWait = nullptr;
    }
    std::fclose(frames);
    timeEcho(game, true);
    const Style echoed = game.model.cell(0, 12).style;
    timeEcho(game, false);

    PtyProgram replay({options.replay, "--echo", std::to_string(echoed.foreground),
                       std::to_string(echoed.background), std::to_string(echoed.flags), framesPath},
                      {});
    replay.expectKeyWait(namePromptShown, 5, "the replay's name prompt");
    for (int i = 0; i < samples; ++i) {
        const bool letter = i % 2 == 0;
        results.gameEchoMs.push_back(timeEcho(game, letter));
        results.replayEchoMs.push_back(timeEcho(replay, letter));
    }
    game.type("\x03");
    game.waitExit(5);
    replay.type("\x03");
    replay.waitExit(5);
    unlink(framesPath);
}

} // namespace bench
