// The game board: title band, the percentage caption, scale and bar, the score panel
// and the track from "Start" to "Goal", as a crunched picture of a fresh game.
#pragma once

#include "content/crunch_builder.h"

// The two notice lines: row 2 from column 11, row 4 from column 15 (blinking).
inline constexpr char boardNoticeTop[] =
    "Answer right to climb a level, answer wrong to slip one back";
inline constexpr char boardNoticeBlinking[] = "Spell each capital exactly as it is written!";
static_assert(sizeof boardNoticeTop - 1 <= 70, "the first notice must stay on row 2");
static_assert(sizeof boardNoticeBlinking - 1 <= 66, "the second notice must stay on row 4");

namespace boardStream {
using namespace crunch;

// One line for each screen row; the attribute carries over from row to row.
// clang-format off
inline constexpr auto bytes = stream(
    fg(15), bg(5), sp(11), text("Veltrano"), sp(60), nl(),
    bg(0), sp(10), fg(8), text(boardNoticeTop), nl(),
    nl(),
    sp(14), fg(14), blink(), text(boardNoticeBlinking), nl(),
    nl(),
    bg(2), sp(18), fg(15), blink(), text("Percentage of Questions Answered Correctly"),
        sp(20), nl(),
    nl(),
    nl(),
    bg(0), sp(13), text("0"), sp(3), text("10"), sp(3), text("20"), sp(3), text("30"), sp(3),
        text("40"), sp(3), text("50"), sp(3), text("60"), sp(3), text("70"), sp(3), text("80"),
        sp(3), text("90"), sp(3), text("100"), nl(),
    sp(13), fg(4), ch(0xDB), fg(15), rep(50, 0xDB), nl(),
    nl(),
    sp(32), text(">>>"), sp(4), text("0%  <<<"), nl(),
    nl(),
    bg(1), sp(80), nl(),
    nl(),
    bg(0), text("Level: 0"), sp(16), fg(10), text("Right: 0"), sp(16), fg(12),
        text("Wrong: 0"), nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    bg(6), sp(12), fg(15), text("Start"), sp(44), text("Goal"), sp(14), nl(),
    nl(),
    bg(0), sp(13), fg(10), rep(1, 0x02), nl(),
    nl());
// clang-format on

static_assert(countRows(bytes) == 25, "the board has one NL for each screen row");
} // namespace boardStream

inline constexpr CrunchedImage boardImage = crunch::image(boardStream::bytes);
