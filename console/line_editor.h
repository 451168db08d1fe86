// The line editor behind readLine, as a pure state machine: each key changes
// the typed line and says what the echo on the screen must do.
#pragma once

#include "console/device.h"

#include <cstdint>

inline constexpr int lineEditorCapacity = 126;

struct LineEditor {
    std::uint8_t chars[lineEditorCapacity] = {};
    int length = 0;
};

enum class LineEdit {
    ignore,    // nothing changes
    append,    // the key's character was added at the end: echo it
    eraseLast, // the last character was removed: erase its echo
    eraseAll,  // every character was removed: erase all their echoes
    finish,    // Enter: the line is complete
};

LineEdit editLine(LineEditor& editor, KeyPress key);
