// The console core: every operation on the cell buffer, the cursor and the
// current attribute, the break key, and the line read with its echo.
#include "console/console.h"

#include "console/device.h"
#include "console/line_editor.h"

ScreenCell cellBuffer[screenCells];
int cursorX = 1;
int cursorY = 1;
TextAttribute currentAttribute = 0x07;
std::uint32_t scrollCount = 0;

namespace {

// A scan code that readKey owes its caller after returning 0 for an extended key.
int pendingScanCode = -1;

constexpr TextAttribute startupAttribute = 0x07;
constexpr std::uint8_t blank = 32;

int cursorIndex() {
    return (cursorY - 1) * screenColumns + (cursorX - 1);
}

// ---- Cell writes that know nothing of the break ------------------------------

void scrollUp() {
    for (int i = 0; i < screenCells - screenColumns; ++i)
        cellBuffer[i] = cellBuffer[i + screenColumns];
    for (int i = screenCells - screenColumns; i < screenCells; ++i)
        cellBuffer[i] = ScreenCell{blank, currentAttribute};
    ++scrollCount;
}

void lineFeed() {
    if (cursorY < screenRows)
        ++cursorY;
    else
        scrollUp();
}

void putRaw(std::uint8_t c) {
    switch (c) {
    case 13: cursorX = 1; return;
    case 10: lineFeed(); return;
    case 8:
        if (cursorX > 1) --cursorX;
        return;
    case 7: deviceBeep(); return;
    default:
        cellBuffer[cursorIndex()] = ScreenCell{c, currentAttribute};
        if (++cursorX > screenColumns) {
            cursorX = 1;
            lineFeed();
        }
    }
}

// ---- The break key -----------------------------------------------------------

// The break takes effect at the next write or key read, wherever the program is.
void checkBreak() {
    if (!deviceBreakRequested()) return;
    deviceDropKeys();
    pendingScanCode = -1;
    putRaw('^');
    putRaw('C');
    putRaw(13);
    putRaw(10);
    deviceExit(255);
}

} // namespace

// ---- Start and end -------------------------------------------------------------

void startConsole() {
    deviceOpen();
    currentAttribute = startupAttribute;
    for (ScreenCell& cell : cellBuffer)
        cell = ScreenCell{blank, startupAttribute};
    cursorX = 1;
    cursorY = 1;
    scrollCount = 0;
    pendingScanCode = -1;
}

void endProgram(int status) {
    checkBreak();
    deviceExit(status);
}

// ---- Screen operations ------------------------------------------------------------

void clearScreen() {
    checkBreak();
    for (ScreenCell& cell : cellBuffer)
        cell = ScreenCell{blank, currentAttribute};
    cursorX = 1;
    cursorY = 1;
}

void clearToLineEnd() {
    checkBreak();
    const int rowStart = (cursorY - 1) * screenColumns;
    for (int x = cursorX; x <= screenColumns; ++x)
        cellBuffer[rowStart + x - 1] = ScreenCell{blank, currentAttribute};
}

void moveCursor(int x, int y) {
    if (x < 1 || x > screenColumns || y < 1 || y > screenRows) return;
    cursorX = x;
    cursorY = y;
}

void setForeground(int colour) {
    colour &= 0xFF;
    const TextAttribute blink = colour >= 16 ? blinkBit : 0;
    currentAttribute = TextAttribute((currentAttribute & 0x70) | (colour & 0x0F) | blink);
}

void putChar(std::uint8_t character) {
    checkBreak();
    putRaw(character);
}

void putText(const char* text) {
    checkBreak();
    for (; *text != '\0'; ++text)
        putRaw(static_cast<std::uint8_t>(*text));
}

void putText(const Text40& text) {
    checkBreak();
    for (int i = 0; i < text.length; ++i)
        putRaw(text.chars[i]);
}

void putLine(const char* text) {
    putText(text);
    putRaw(13);
    putRaw(10);
}

void putNumber(long number) {
    checkBreak();
    // Unsigned arithmetic, so that the most negative value prints too.
    unsigned long magnitude =
        number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) putRaw('-');
    while (count > 0)
        putRaw(static_cast<std::uint8_t>(digits[--count]));
}

// ---- Time and keys ------------------------------------------------------------------

void pauseMs(int milliseconds) {
    checkBreak();
    devicePause(milliseconds);
    checkBreak();
}

std::uint8_t readKey() {
    checkBreak();
    if (pendingScanCode >= 0) {
        const auto scanCode = static_cast<std::uint8_t>(pendingScanCode);
        pendingScanCode = -1;
        return scanCode;
    }
    const KeyPress key = deviceReadKey();
    checkBreak();
    if (key.character == 0) {
        pendingScanCode = key.scanCode;
        return 0;
    }
    return key.character;
}

void dropTypedKeys() {
    checkBreak(); // a break typed meanwhile still ends the program
    deviceDropKeys();
    pendingScanCode = -1;
}

namespace {

// Where each typed character was echoed, as a cell index at a known scroll count,
// so that Backspace and Esc find their echoes even after the screen has scrolled.
struct EchoPlace {
    int index;
    std::uint32_t scrolls;
};

int currentIndexOf(const EchoPlace& place) {
    return place.index - screenColumns * static_cast<int>(scrollCount - place.scrolls);
}

void eraseEcho(const EchoPlace& place) {
    const int index = currentIndexOf(place);
    if (index < 0) return; // scrolled off the top
    cellBuffer[index] = ScreenCell{blank, currentAttribute};
    cursorX = index % screenColumns + 1;
    cursorY = index / screenColumns + 1;
}

} // namespace

Text40 readLine(int max) {
    checkBreak();
    pendingScanCode = -1;
    LineEditor editor;
    EchoPlace echoes[lineEditorCapacity];
    for (;;) {
        const KeyPress key = deviceReadKey();
        checkBreak();
        const int before = editor.length;
        switch (editLine(editor, key)) {
        case LineEdit::ignore: break;
        case LineEdit::append:
            echoes[before] = EchoPlace{cursorIndex(), scrollCount};
            putRaw(key.character);
            break;
        case LineEdit::eraseLast: eraseEcho(echoes[before - 1]); break;
        case LineEdit::eraseAll:
            for (int i = before - 1; i >= 0; --i)
                eraseEcho(echoes[i]);
            break;
        case LineEdit::finish: {
            putRaw(13);
            putRaw(10);
            Text40 line;
            if (max > Text40::capacity) max = Text40::capacity;
            line.assign(editor.chars, editor.length < max ? editor.length : max);
            return line;
        }
        }
    }
}
