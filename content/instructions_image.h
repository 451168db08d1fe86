// The instructions picture, painted over the main menu: the heading on row 4 and
// a light cyan box on rows 6 to 15 holding eight lines of white text.
#pragma once

#include "content/crunch_builder.h"

namespace instructionsStream {
using namespace crunch;

// One line for each screen row, 1 to 25; a long row goes on on indented lines.
// clang-format off
inline constexpr auto bytes = stream(
    fg(15), bg(0), nl(),
    nl(),
    nl(),
    sp(33), text("Instructions"), nl(),
    nl(),
    sp(13), fg(11), ch(0xDA), rep(50, 0xC4), ch(0xBF), nl(),
    sp(13), ch(0xB3), sp(4), fg(15), text("Review the State Capitals first if you like"), sp(3),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xB3), fg(15), text("because spelling and puctuation must be entered"), sp(3),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xB3), fg(15), text("exactly as shown. Then play the game and try to"), sp(3),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xB3), fg(15), text("reach the goal. When you reach the goal, Level 50,"),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xB3), fg(15), text("you will be strong enough to face THUNDERGRUMBLES "),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xB3), fg(15), text("in a head-to-head battle. THUNDERGRUMBLES will"), sp(4),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xB3), fg(15), text("expect you to know every state capital. One"), sp(7),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xB3), fg(15), text("mistake and he will send you back to start."), sp(7),
        fg(11), ch(0xB3), nl(),
    sp(13), ch(0xC0), rep(50, 0xC4), ch(0xD9), nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    nl(),
    nl());
// clang-format on

static_assert(bytes.size() == 487, "the instructions picture is 487 bytes");
static_assert(countRows(bytes) == 25, "the instructions have one NL for each screen row");
} // namespace instructionsStream

inline constexpr CrunchedImage instructionsImage = crunch::image(instructionsStream::bytes);
