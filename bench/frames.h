// The screens a program showed at its waits, phase by phase: the bytes it sent, the
// floor and the full repaint those screens come to, and the frames kept for the
// ncurses replay.
#pragma once

#include "bench/frame_file.h"
#include "bench/pty_program.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct PhaseTotals {
    std::string name;
    std::uint64_t bytes = 0;
    std::uint64_t floor = 0;   // glyph bytes of the cells whose look changed, wait by wait
    std::uint64_t repaint = 0; // glyph bytes of all 2,000 cells, wait by wait
    long waits = 0;
};

// The screen at a phase's last wait, to hold a replay's screen against.
struct PhaseScreen {
    bool seen = false;
    std::uint64_t looks[modelCells];
    int cursorColumn = 0;
    int cursorRow = 0;
};

class FrameRecorder {
  public:
    FrameRecorder();

    // Counts the program's bytes and screens from now on.
    void attach(PtyProgram& program);
    void beginPhase(const std::string& name);
    // Writes every frame on the alternate screen to the file from now on.
    void keepFrames(std::FILE* file) { frameFile = file; }

    PhaseTotals total() const;
    std::vector<PhaseTotals> phases;
    std::vector<PhaseScreen> screens; // one for each phase
    long framesKept = 0;
    // Waits whose output ended by setting the attributes back to normal, as ncurses does.
    long resetsAtEnd = 0;

  private:
    void addBytes(const std::uint8_t* bytes, std::size_t count);
    void atWait(const TerminalModel& model);
    void keepFrame(const TerminalModel& model);

    std::uint64_t previous[2][modelCells];
    // What the replay has drawn, and the look of each of its cells.
    Cell replayed[modelCells];
    std::uint64_t replayedLook[modelCells];
    std::string tail; // the last bytes since the last wait
    std::FILE* frameFile = nullptr;
};

} // namespace bench
