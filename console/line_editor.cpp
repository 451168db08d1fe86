// The editing rules of a line read: printable characters are taken up to the
// capacity, Backspace takes the last one back, Esc all of them, Enter ends.
#include "console/line_editor.h"

namespace {
constexpr std::uint8_t keyBackspace = 8;
constexpr std::uint8_t keyEnter = 13;
constexpr std::uint8_t keyEscape = 27;
} // namespace

LineEdit editLine(LineEditor& editor, KeyPress key) {
    const std::uint8_t c = key.character;
    if (c == keyEnter) return LineEdit::finish;
    if (c == keyBackspace) {
        if (editor.length == 0) return LineEdit::ignore;
        --editor.length;
        return LineEdit::eraseLast;
    }
    if (c == keyEscape) {
        if (editor.length == 0) return LineEdit::ignore;
        editor.length = 0;
        return LineEdit::eraseAll;
    }
    // Extended keys (character 0) and the other control characters do nothing.
    if (c < 32 || editor.length == lineEditorCapacity) return LineEdit::ignore;
    editor.chars[editor.length++] = c;
    return LineEdit::append;
}
