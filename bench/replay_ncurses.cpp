// The ncurses replay: recorded frames shown through ncursesw, set up as the game set up
// its ncurses writer, one refresh a frame, so that ncurses' bytes for the same screens can
// be counted beside the game's. With --echo it shows the first frame and then echoes keys
// as the game's line entry does, for the time from a key to its echo.
//
//   replay_ncurses [--sync GO DONE] FRAMES   after each phase's last frame, a byte on DONE,
//                                            then a byte awaited on GO
//   replay_ncurses --echo FG BG FLAGS FRAMES letters at the cursor in that style, Backspace
//                                            or DEL back one; Ctrl-C ends
#include "bench/frame_file.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <map>
#include <unistd.h>
#include <utility>

namespace {

using bench::Cell;
using bench::Frame;
using bench::FrameCell;
using bench::Style;

std::map<std::pair<int, int>, short> pairs;

short pairOf(int foreground, int background) {
    const auto key = std::make_pair(foreground, background);
    const auto found = pairs.find(key);
    if (found != pairs.end()) return found->second;
    const auto pair = static_cast<short>(pairs.size() + 1);
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    pairs.emplace(key, pair);
    return pair;
}

attr_t attributesOf(std::uint8_t flags) {
    attr_t attributes = A_NORMAL;
    if ((flags & bench::styleBold) != 0) attributes |= A_BOLD;
    if ((flags & bench::styleDim) != 0) attributes |= A_DIM;
    if ((flags & bench::styleItalic) != 0) attributes |= A_ITALIC;
    if ((flags & bench::styleUnderline) != 0) attributes |= A_UNDERLINE;
    if ((flags & bench::styleBlink) != 0) attributes |= A_BLINK;
    if ((flags & bench::styleReverse) != 0) attributes |= A_REVERSE;
    if ((flags & bench::styleInvisible) != 0) attributes |= A_INVIS;
    return attributes;
}

void draw(int row, int column, const Cell& cell) {
    const wchar_t text[2] = {static_cast<wchar_t>(cell.glyph), L'\0'};
    cchar_t drawn;
    setcchar(&drawn, text, attributesOf(cell.style.flags),
             pairOf(cell.style.foreground, cell.style.background), nullptr);
    // The bottom-right cell is drawn though the cursor cannot move on from it.
    mvadd_wch(row, column, &drawn);
}

void show(const Frame& frame) {
    for (const FrameCell& c : frame.cells)
        draw(c.index / bench::modelColumns, c.index % bench::modelColumns, c.cell);
    move(frame.cursorRow, frame.cursorColumn);
    refresh();
}

// As the game's terminal device opens ncurses.
void openScreen() {
    std::setlocale(LC_ALL, "");
    use_env(FALSE);
    use_tioctl(TRUE);
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        std::fputs("replay_ncurses: unknown terminal type\n", stderr);
        std::exit(1);
    }
    intrflush(stdscr, FALSE);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    typeahead(-1);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(1);
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
}

void replay(std::FILE* frames, int goFd, int doneFd) {
    Frame frame, next;
    bool have = bench::readFrame(frames, frame);
    while (have) {
        show(frame);
        const bool more = bench::readFrame(frames, next);
        if (goFd >= 0 && (!more || next.phase != frame.phase)) {
            char byte = 'd';
            if (write(doneFd, &byte, 1) != 1 || read(goFd, &byte, 1) != 1) return;
        }
        std::swap(frame, next);
        have = more;
    }
}

void echo(std::FILE* frames, const Style& style) {
    Frame frame;
    if (!bench::readFrame(frames, frame)) return;
    show(frame);
    int row = frame.cursorRow, column = frame.cursorColumn;
    for (int key = getch(); key != 3 && key != ERR; key = getch()) {
        Cell cell{U' ', style};
        if (key == 127 || key == 8) {
            if (column == 0) continue;
            --column;
        } else if (key >= 32 && key < 127) {
            cell.glyph = char32_t(key);
        } else {
            continue;
        }
        draw(row, column, cell);
        if (cell.glyph != U' ') ++column;
        move(row, column);
        refresh();
    }
}

} // namespace

int main(int argc, char** argv) {
    int goFd = -1, doneFd = -1;
    bool echoing = false;
    Style style;
    int arg = 1;
    if (arg + 2 < argc && std::strcmp(argv[arg], "--sync") == 0) {
        goFd = std::atoi(argv[arg + 1]);
        doneFd = std::atoi(argv[arg + 2]);
        arg += 3;
    } else if (arg + 3 < argc && std::strcmp(argv[arg], "--echo") == 0) {
        echoing = true;
        style.foreground = static_cast<std::int16_t>(std::atoi(argv[arg + 1]));
        style.background = static_cast<std::int16_t>(std::atoi(argv[arg + 2]));
        style.flags = static_cast<std::uint8_t>(std::atoi(argv[arg + 3]));
        arg += 4;
    }
    if (arg + 1 != argc) {
        std::fputs("usage: replay_ncurses [--sync GO DONE | --echo FG BG FLAGS] FRAMES\n", stderr);
        return 2;
    }
    std::FILE* frames = std::fopen(argv[arg], "rb");
    if (frames == nullptr) {
        std::perror(argv[arg]);
        return 1;
    }
    openScreen();
    if (echoing)
        echo(frames, style);
    else
        replay(frames, goFd, doneFd);
    endwin();
    return 0;
}
