// The floor, the full repaint and the replay's frames, taken at every wait.
#include "bench/frames.h"

#include "bench/common.h"

#include <algorithm>

namespace bench {

namespace {

constexpr std::uint8_t flagsThatShowOnBlanks = styleUnderline | styleReverse | styleInvisible;

// A blank whose foreground, bold and blink do not show.
bool showsOnlyBackground(const Cell& cell) {
    return cell.glyph == U' ' && (cell.style.flags & flagsThatShowOnBlanks) == 0;
}

} // namespace

FrameRecorder::FrameRecorder() {
    const std::uint64_t blank = visibleLook(Cell{});
    for (auto& screen : previous)
        std::fill(std::begin(screen), std::end(screen), blank);
    std::fill(std::begin(replayedLook), std::end(replayedLook), blank);
    beginPhase("start");
}

void FrameRecorder::attach(PtyProgram& program) {
    program.onBytes = [this](const std::uint8_t* bytes, std::size_t count) {
        addBytes(bytes, count);
    };
    program.onWait = [this](const TerminalModel& model) { atWait(model); };
}

void FrameRecorder::beginPhase(const std::string& name) {
    phases.push_back(PhaseTotals{name});
    screens.emplace_back();
}

void FrameRecorder::addBytes(const std::uint8_t* bytes, std::size_t count) {
    phases.back().bytes += count;
    tail.append(reinterpret_cast<const char*>(bytes), count);
    if (tail.size() > 64) tail.erase(0, tail.size() - 64);
}

void FrameRecorder::atWait(const TerminalModel& model) {
    std::uint64_t* last = previous[model.onAlternateScreen() ? 1 : 0];
    const Cell* cells = model.cells();
    PhaseTotals& phase = phases.back();
    for (int i = 0; i < modelCells; ++i) {
        const int length = utf8Length(cells[i].glyph);
        const std::uint64_t look = visibleLook(cells[i]);
        if (look != last[i]) phase.floor += std::uint64_t(length);
        phase.repaint += std::uint64_t(length);
        last[i] = look;
    }
    ++phase.waits;
    const std::string reset = "\x1b[39;49m\x1b(B\x1b[m";
    if (tail.size() >= reset.size() &&
        tail.compare(tail.size() - reset.size(), reset.size(), reset) == 0)
        ++resetsAtEnd;
    tail.clear();

    if (!model.onAlternateScreen()) return;
    PhaseScreen& screen = screens.back();
    screen.seen = true;
    std::copy(last, last + modelCells, screen.looks);
    screen.cursorColumn = std::min(model.cursorColumn(), modelColumns - 1);
    screen.cursorRow = model.cursorRow();
    if (frameFile != nullptr) keepFrame(model);
}

// A frame holds the cells whose look changed, in the style the replay draws them. What
// the game's writer sent for a blank's foreground does not show, and the replay should
// not pay for it either: a blank takes the style of the cell before it, as a program
// that writes its text and blanks in one colour has them. For the same reason a gap of
// blanks whose look stayed, between two cells drawn in one style, is drawn again in
// that style, and so are the unchanged blanks after a row's last drawn blank: text
// rewritten whole, a row cleared to its end.
void FrameRecorder::keepFrame(const TerminalModel& model) {
    const Cell* cells = model.cells();
    bool changed[modelCells];
    for (int i = 0; i < modelCells; ++i)
        changed[i] = visibleLook(cells[i]) != replayedLook[i];
    const auto sameStyle = [](const Style& a, const Style& b) {
        return a.foreground == b.foreground && a.background == b.background && a.flags == b.flags;
    };
    // A blank's style after the cell before it, where that one has the same background.
    const auto continued = [](Cell blank, const Cell& before) {
        if (before.style.background == blank.style.background &&
            (before.style.flags & flagsThatShowOnBlanks) == 0) {
            blank.style.foreground = before.style.foreground;
            blank.style.flags = before.style.flags;
        }
        return blank;
    };

    Frame frame;
    frame.phase = std::uint16_t(phases.size() - 1);
    frame.cursorColumn = std::uint8_t(std::min(model.cursorColumn(), modelColumns - 1));
    frame.cursorRow = std::uint8_t(model.cursorRow());
    const auto draw = [&](int i, const Cell& drawn) {
        replayed[i] = drawn;
        replayedLook[i] = visibleLook(drawn);
        frame.cells.push_back(FrameCell{std::uint16_t(i), drawn});
    };
    int firstGlyph = 0;
    while (firstGlyph < modelCells - 1 && showsOnlyBackground(cells[firstGlyph]))
        ++firstGlyph;
    for (int i = 0; i < modelCells; ++i) {
        if (changed[i]) {
            Cell drawn = cells[i];
            if (showsOnlyBackground(drawn))
                drawn = continued(drawn, i > 0 ? replayed[i - 1] : cells[firstGlyph]);
            draw(i, drawn);
            continue;
        }
        // A run of unchanged blanks right after a drawn cell.
        const int x = i % modelColumns;
        if (x == 0 || !changed[i - 1] || !showsOnlyBackground(cells[i])) continue;
        const Cell& before = replayed[i - 1];
        if (before.style.background != cells[i].style.background ||
            (before.style.flags & flagsThatShowOnBlanks) != 0)
            continue;
        int end = i;
        while (end % modelColumns != 0 && end > i - x && !changed[end] &&
               showsOnlyBackground(cells[end]) &&
               cells[end].style.background == before.style.background)
            ++end;
        bool fill = false;
        if (end % modelColumns == 0)
            fill = showsOnlyBackground(before); // the row's end after a drawn blank
        else if (changed[end])
            fill = showsOnlyBackground(cells[end]) || sameStyle(cells[end].style, before.style);
        if (!fill) continue;
        for (; i < end; ++i)
            if (!sameStyle(replayed[i].style, before.style)) draw(i, continued(cells[i], before));
        --i;
    }
    if (!writeFrame(frameFile, frame)) failRun("cannot write the frames file");
    ++framesKept;
}

PhaseTotals FrameRecorder::total() const {
    PhaseTotals sum{"total"};
    for (const PhaseTotals& phase : phases) {
        sum.bytes += phase.bytes;
        sum.floor += phase.floor;
        sum.repaint += phase.repaint;
        sum.waits += phase.waits;
    }
    return sum;
}

} // namespace bench
