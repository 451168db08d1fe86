// Fuzz target for the line read: keys typed into readLine, line after line, from a
// cursor anywhere on a screen full of a marker. A model of the echo (in rows that
// go on below the screen as it scrolls) says what every cell and the cursor must
// be after each line; each returned line must be the model's kept characters, cut
// to the maximum.
// Input: column, row, maximum, attribute, then the keys (0 and a scan code for an
// extended key, any other byte a character).
#include "console/console.h"
#include "console/line_editor.h"
#include "tests/scripted_device.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr ScreenCell marker = {0xFA, 0x3C};

// The screen as the model sees it: row-major cells from the first row the screen
// showed, with a new blank row for every scroll; the screen is the last 25 rows.
struct EchoModel {
    std::vector<ScreenCell> cells;
    long cursor = 0; // index into cells
    long scrolls = 0;
    TextAttribute attribute = 0;
    std::vector<long> echoes; // where each kept character was echoed
    std::vector<std::uint8_t> line;

    long top() const { return scrolls * screenColumns; }

    void scrollIfBelow() {
        if (cursor - top() < screenCells) return;
        ++scrolls;
        cells.insert(cells.end(), screenColumns, ScreenCell{32, attribute});
    }
    void type(std::uint8_t character) {
        if (line.size() == static_cast<std::size_t>(lineEditorCapacity)) return;
        echoes.push_back(cursor);
        line.push_back(character);
        cells[cursor++] = ScreenCell{character, attribute};
        scrollIfBelow();
    }
    void eraseLast() {
        const long at = echoes.back();
        echoes.pop_back();
        line.pop_back();
        if (at < top()) return; // scrolled away: nothing to blank, the cursor stays
        cells[at] = ScreenCell{32, attribute};
        cursor = at;
    }
    // Enter: the line break after the line, then a fresh line.
    void finish() {
        cursor -= (cursor - top()) % screenColumns;
        cursor += screenColumns;
        scrollIfBelow();
        echoes.clear();
        line.clear();
    }
};

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void checkScreen(const EchoModel& model) {
    check(cursorX >= 1 && cursorX <= screenColumns && cursorY >= 1 && cursorY <= screenRows);
    check(static_cast<long>(scrollCount) == model.scrolls);
    check((cursorY - 1) * screenColumns + cursorX - 1 == model.cursor - model.top());
    // One comparison of the whole screen: a loop over the cells would cost more than
    // everything else here under the fuzzer's instrumentation.
    static_assert(sizeof(ScreenCell) == 2);
    check(std::memcmp(cellBuffer, model.cells.data() + model.top(), sizeof cellBuffer) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Lines past the 126 characters add nothing new, and the scripted device looks
    // through its whole script at every key: keep the inputs short enough to be quick.
    if (size > 1024) size = 1024;
    const int x = data[0] % screenColumns + 1;
    const int y = data[1] % screenRows + 1;
    const int max = data[2] % 46; // callers pass 40; more keeps 40, 0 keeps nothing
    resetScriptedDevice();
    for (ScreenCell& cell : cellBuffer)
        cell = marker;
    cursorX = x;
    cursorY = y;
    scrollCount = 0;
    setForeground(data[3]);

    EchoModel model;
    model.cells.assign(cellBuffer, cellBuffer + screenCells);
    model.cursor = (y - 1) * screenColumns + (x - 1);
    model.attribute = currentAttribute;
    // One line at a time: its keys into the script and the model, then the read.
    std::size_t i = 4;
    while (i < size) {
        bool ended = false;
        std::vector<std::uint8_t> kept;
        for (; i < size && !ended; ++i) {
            const std::uint8_t c = data[i];
            if (c == 0) {
                typeExtendedKey(i + 1 < size ? data[++i] : 0);
                continue;
            }
            typeKeys(std::string(1, static_cast<char>(c)));
            if (c == 13) {
                kept = model.line;
                model.finish();
                ended = true;
            } else if (c == 8) {
                if (!model.line.empty()) model.eraseLast();
            } else if (c == 27) {
                while (!model.line.empty())
                    model.eraseLast();
            } else if (c >= 32) {
                model.type(c);
            }
            check(model.line.size() <= static_cast<std::size_t>(lineEditorCapacity));
        }
        try {
            const Text40 text = readLine(max);
            check(ended);
            const std::size_t length = kept.size() < std::size_t(max) ? kept.size() : max;
            check(text.length == (length > 40 ? 40 : length));
            for (int k = 0; k < text.length; ++k)
                check(text.chars[k] == kept[k]);
        } catch (const ScriptEnded&) {
            check(!ended); // only Enter ends a line
        }
        check(keysWaiting() == 0);
        checkScreen(model);
    }
    return 0;
}
