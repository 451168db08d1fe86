// Replays the frames a benchmark run kept (`--dump DIR`) through the game's own writer,
// offline and in a fraction of a second: the bytes by kind and by part of the run, every
// screen checked cell for cell, for trying a change to the writer without a whole run.
#include "bench/frame_file.h"
#include "console/cp437.h"
#include "terminal/description.h"
#include "terminal/writer.h"
#include "tests/model/terminal_model.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

using namespace bench;

TerminalCapabilities terminal;
TerminalFront front;
TerminalOutput output;
ScreenCell screen[screenCells];

// The PC colour shown as one of the 256, or `otherwise`.
int pcColour(int shade, int otherwise) {
    for (int i = 0; i < 16; ++i)
        if (vgaIn256[i] == shade) return i;
    return otherwise;
}

// The screen cell a modelled cell shows. A frame's cells are as an xterm-256color showed
// them, in the exact shades: the PC colours come back from those.
ScreenCell screenCellOf(const Cell& cell, const std::map<char32_t, int>& bytes) {
    const auto byte = bytes.find(cell.glyph);
    const int foreground = pcColour(cell.style.foreground, 7);
    const int background = pcColour(cell.style.background, 0) & 7;
    const bool blink = (cell.style.flags & styleBlink) != 0;
    return ScreenCell{std::uint8_t(byte == bytes.end() ? '?' : byte->second),
                      TextAttribute(foreground | background << 4 | (blink ? blinkBit : 0))};
}

// What the console writes in next, as far as the frames tell: the first cell the next
// frame changes (the game itself passes its current attribute).
TextAttribute nextAttribute(const std::vector<Frame>& frames, std::size_t after,
                            const std::map<char32_t, int>& bytes) {
    if (after + 1 >= frames.size() || frames[after + 1].cells.empty()) return 0x07;
    return screenCellOf(frames[after + 1].cells.front().cell, bytes).attribute;
}

struct Tally {
    std::uint64_t kinds[int(ByteKind::count)] = {};
    long frames = 0;
};

void printTally(const char* what, const Tally& tally) {
    std::uint64_t total = 0;
    for (std::uint64_t bytes : tally.kinds)
        total += bytes;
    std::printf("%-10s %5ld frames %7llu bytes:", what, tally.frames,
                static_cast<unsigned long long>(total));
    for (int k = 0; k < int(ByteKind::count); ++k)
        std::printf(" %s %llu%s", byteKindNames[k], static_cast<unsigned long long>(tally.kinds[k]),
                    k + 1 < int(ByteKind::count) ? "," : "\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: writer_frames FRAMES-FILE TERM\n"
                             "  FRAMES-FILE: frames-TERM.bin from a run with --dump DIR\n");
        return 2;
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (const DescriptionProblem problem = readTerminalDescription(argv[2], true, terminal);
        problem != DescriptionProblem::none) {
        std::fprintf(stderr, "writer_frames: %s\n", describeProblem(problem));
        return 1;
    }
    std::vector<Frame> frames;
    if (std::FILE* file = std::fopen(argv[1], "rb")) {
        Frame frame;
        while (readFrame(file, frame))
            frames.push_back(frame);
        std::fclose(file);
    }
    if (frames.empty()) {
        std::fprintf(stderr, "writer_frames: no frames in %s\n", argv[1]);
        return 1;
    }
    std::map<char32_t, int> bytes; // the lowest byte showing each glyph
    for (int b = 255; b >= 0; --b)
        bytes[cp437Glyphs[b]] = b;
    bytes[U' '] = ' ';

    // Terminal types without bce erase to their own background, as the model then does.
    const bool backColourErase = terminal.backColourErase;
    TerminalModel model(ModelOptions{backColourErase, terminal.eatsNewline});
    const auto send = [&] {
        model.feed(reinterpret_cast<const std::uint8_t*>(output.bytes), std::size_t(output.length));
        output.length = 0;
    };
    for (ScreenCell& cell : screen)
        cell = ScreenCell{' ', 0x07};
    writeTakeOver(terminal, front, output);
    send();

    std::map<int, Tally> phases;
    Tally total;
    std::uint64_t before[int(ByteKind::count)] = {};
    Cell expected[modelCells];
    long wrongFrames = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        for (const FrameCell& changed : frame.cells) {
            screen[changed.index] = screenCellOf(changed.cell, bytes);
            expected[changed.index] = changed.cell;
        }
        while (!writeScreen(terminal, front, screen, frame.cursorColumn + 1, frame.cursorRow + 1,
                            nextAttribute(frames, f, bytes), output))
            send();
        send();
        Tally& phase = phases[frame.phase];
        ++phase.frames;
        ++total.frames;
        for (int k = 0; k < int(ByteKind::count); ++k) {
            const std::uint64_t now = model.bytesOf(ByteKind(k));
            phase.kinds[k] += now - before[k];
            total.kinds[k] += now - before[k];
            before[k] = now;
        }
        for (int i = 0; i < modelCells; ++i)
            if (visibleLook(model.cells()[i]) != visibleLook(expected[i])) {
                ++wrongFrames;
                break;
            }
    }
    for (const auto& [phase, tally] : phases) {
        char name[16];
        std::snprintf(name, sizeof name, "part %d", phase);
        printTally(name, tally);
    }
    printTally("total", total);
    if (wrongFrames > 0) {
        std::printf("%ld frames did not come out cell for cell\n", wrongFrames);
        return 1;
    }
    return 0;
}
