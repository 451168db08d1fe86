// The frames of a recorded run as the ncurses replay reads them: for each frame, the
// phase of the run it belongs to, the cursor, and the cells whose look changed since
// the frame before. Written and read on the same machine, in its byte order.
#pragma once

#include "tests/model/terminal_model.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

struct FrameCell {
    std::uint16_t index; // row * 80 + column, 0-based
    Cell cell;
};

struct Frame {
    std::uint16_t phase = 0;
    std::uint8_t cursorColumn = 0; // 0-based
    std::uint8_t cursorRow = 0;
    std::vector<FrameCell> cells;
};

namespace frame_file {

template <typename T> bool put(std::FILE* file, T value) {
    return std::fwrite(&value, sizeof value, 1, file) == 1;
}

template <typename T> bool get(std::FILE* file, T& value) {
    return std::fread(&value, sizeof value, 1, file) == 1;
}

} // namespace frame_file

inline bool writeFrame(std::FILE* file, const Frame& frame) {
    using frame_file::put;
    bool ok = put(file, frame.phase) && put(file, frame.cursorColumn) &&
              put(file, frame.cursorRow) && put(file, std::uint16_t(frame.cells.size()));
    for (const FrameCell& c : frame.cells)
        ok = ok && put(file, c.index) && put(file, std::uint32_t(c.cell.glyph)) &&
             put(file, c.cell.style.foreground) && put(file, c.cell.style.background) &&
             put(file, c.cell.style.flags);
    return ok;
}

// False at the end of the file (or at a damaged frame).
inline bool readFrame(std::FILE* file, Frame& frame) {
    using frame_file::get;
    std::uint16_t count = 0;
    if (!(get(file, frame.phase) && get(file, frame.cursorColumn) && get(file, frame.cursorRow) &&
          get(file, count)))
        return false;
    frame.cells.resize(count);
    for (FrameCell& c : frame.cells) {
        std::uint32_t glyph = 0;
        if (!(get(file, c.index) && get(file, glyph) && get(file, c.cell.style.foreground) &&
              get(file, c.cell.style.background) && get(file, c.cell.style.flags)) ||
            c.index >= modelCells)
            return false;
        c.cell.glyph = char32_t(glyph);
    }
    return true;
}

} // namespace bench
