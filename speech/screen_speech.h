// What a screen reader says when the screen changes: the sentences a sighted player
// reads anew, from the screen before and the screen after. Pure; any device may use it.
#pragma once

#include "console/screen_types.h"

// Sentences in code page 437, as they stand on the screen; empty when nothing is to be said.
struct SpokenText {
    static constexpr int capacity = 4096;
    int length = 0;
    char text[capacity] = {};
};

// What changed from `before` to `after` (each a whole screen of cells), as sentences:
// the prompts with what their keys do, never a glyph, a typed echo or a countdown step.
void speakScreenChange(const ScreenCell* before, const ScreenCell* after, SpokenText& spoken);
