// Fuzz target for the terminal writer: screens changed run by run and shown one after
// another on a modelled terminal of one of four kinds, whatever the order the changes
// go out in. After each, the terminal must show what a fresh terminal shows when the
// same screen is written to it whole, cell for cell, cursor included.
// Input: the terminal kind, then operations: a run of one character in one attribute
// (0, start, length, character, attribute) or a screen shown (1, column, row, the
// console's attribute); bytes that make no whole operation end the input.
#include "terminal/description.h"
#include "terminal/writer.h"
#include "tests/model/terminal_model.h"

#include <clocale>
#include <cstddef>
#include <cstdint>

namespace {

using bench::ModelOptions;
using bench::TerminalModel;

struct Kind {
    const char* type;
    bool utf8;
    ModelOptions model;
};
constexpr Kind kinds[] = {
    {"xterm-256color", true, {true, true}},
    {"tmux-256color", true, {false, true}},
    {"screen", false, {false, true}},
    {"vt100", false, {false, true}},
};
constexpr int kindCount = sizeof kinds / sizeof kinds[0];

// Each kind's description, read once.
TerminalCapabilities terminals[kindCount];
bool described[kindCount];

TerminalFront front;
TerminalFront freshFront;
TerminalOutput output;
TerminalModel model;
TerminalModel fresh;
ScreenCell screen[screenCells];

void send(TerminalModel& to) {
    to.feed(reinterpret_cast<const std::uint8_t*>(output.bytes), std::size_t(output.length));
    output.length = 0;
}

void show(const TerminalCapabilities& terminal, TerminalFront& on, TerminalModel& to, int x, int y,
          TextAttribute next) {
    while (!writeScreen(terminal, on, screen, x, y, next, output))
        send(to);
    send(to);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int k = data[0] % kindCount;
    std::setlocale(LC_CTYPE, kinds[k].utf8 ? "C.UTF-8" : "C");
    if (!described[k]) {
        if (readTerminalDescription(kinds[k].type, kinds[k].utf8, terminals[k]) !=
            DescriptionProblem::none)
            __builtin_trap();
        described[k] = true;
    }
    const TerminalCapabilities& terminal = terminals[k];
    model = TerminalModel(kinds[k].model);
    front = TerminalFront{};
    writeTakeOver(terminal, front, output);
    send(model);
    for (ScreenCell& cell : screen)
        cell = ScreenCell{' ', 0x07};

    std::size_t at = 1;
    while (at < size) {
        if (data[at] % 2 == 0 && at + 6 <= size) {
            const int start = (data[at + 1] | data[at + 2] << 8) % screenCells;
            const int length = data[at + 3] % 81;
            for (int i = start; i < start + length && i < screenCells; ++i)
                screen[i] = ScreenCell{data[at + 4], data[at + 5]};
            at += 6;
        } else if (data[at] % 2 == 1 && at + 4 <= size) {
            const int x = 1 + data[at + 1] % screenColumns;
            const int y = 1 + data[at + 2] % screenRows;
            show(terminal, front, model, x, y, data[at + 3]);
            // The same screen written whole to a terminal that showed nothing before.
            fresh = TerminalModel(kinds[k].model);
            freshFront = TerminalFront{};
            writeTakeOver(terminal, freshFront, output);
            send(fresh);
            show(terminal, freshFront, fresh, x, y, data[at + 3]);
            for (int i = 0; i < screenCells; ++i)
                if (bench::visibleLook(model.cells()[i]) != bench::visibleLook(fresh.cells()[i]))
                    __builtin_trap();
            if (model.cursorColumn() != x - 1 || model.cursorRow() != y - 1) __builtin_trap();
            at += 4;
        } else {
            break;
        }
    }
    return 0;
}
