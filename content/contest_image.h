// The final contest's picture: a red title band naming THUNDERGRUMBLES, the scene in a
// yellow double-lined box, the challenger's label, and the empty track of fifty capitals.
#pragma once

#include "content/crunch_builder.h"

// The three lines of the scene, inside the box from column 11; each at most 60 long.
inline constexpr char contestSceneFirst[] =
    "The sky turns black, the ground shakes, and THUNDERGRUMBLES,";
inline constexpr char contestSceneSecond[] =
    "keeper of the goal, steps out of the storm. He will ask you";
inline constexpr char contestSceneThird[] =
    "every capital, once each. One mistake: back to the start !!";

namespace contestStream {
using namespace crunch;

inline constexpr int sceneWidth = 62; // from the blanks after the left edge to the right edge

// One line of the scene inside the box's double edges, padded to the right edge.
template <std::size_t N> constexpr auto sceneRow(const char (&line)[N]) {
    static_assert(N - 1 <= sceneWidth - 2, "a scene line must fit inside the box");
    return stream(sp(7), ch(0xBA), sp(2), fg(15), text(line), sp(sceneWidth - int(N - 1)), fg(14),
                  ch(0xBA), nl());
}

// One line for each screen row, 1 to 25.
// clang-format off
inline constexpr auto bytes = joinRows(
    stream(fg(14), bg(4), sp(25), text("T H U N D E R G R U M B L E S"), sp(25), nl()),
    stream(bg(0), sp(10), fg(8),
           text("The last stand at the goal: fifty capitals and not one mistake"), nl()),
    stream(nl()),
    stream(sp(7), fg(14), ch(0xC9), rep(64, 0xCD), ch(0xBB), nl()),
    sceneRow(contestSceneFirst),
    sceneRow(contestSceneSecond),
    sceneRow(contestSceneThird),
    stream(sp(7), ch(0xC8), rep(64, 0xCD), ch(0xBC), nl()),
    stream(nl()),
    stream(sp(13), fg(7), text("Challenger:"), nl()),
    stream(nl()),
    stream(bg(4), sp(80), nl()),
    stream(nl()),
    stream(nl()),
    stream(bg(0), sp(13), fg(8), rep(50, 0xFA), nl()),
    stream(nl()),
    stream(nl()),
    stream(sp(13), fg(4), text("THUNDERGRUMBLES"), fg(15), text(" towers over you !!"), nl()),
    stream(sp(13), fg(13), text("I will let you pass only if you know them all..."), nl()),
    stream(nl()),
    stream(nl()),
    stream(nl()),
    stream(nl()),
    stream(nl()),
    stream(nl()));
// clang-format on

static_assert(bytes.size() == 462, "the contest picture is 462 bytes");
static_assert(countRows(bytes) == 25, "the contest picture has one NL for each screen row");
} // namespace contestStream

inline constexpr CrunchedImage contestImage = crunch::image(contestStream::bytes);
