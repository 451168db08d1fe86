// Code page 437 and Unicode: the glyph each screen byte shows, the nearest ASCII
// where a terminal cannot show it, and the byte a typed character stands for.
#pragma once

#include <cstdint>

// The Unicode glyph of every code page 437 byte; byte 0 shows as a blank.
extern const char32_t cp437Glyphs[256];

// The byte whose glyph is `codePoint`, for typed text: only the bytes 32-255
// qualify (so a typed "♥" does not become the control byte 3, the break), "⌂"
// among them as 127 (the DEL a terminal sends is Backspace, never this glyph).
// Returns -1 for a character with no such byte.
int cp437FromUnicode(char32_t codePoint);

// How a terminal without Unicode can still draw a byte: through its line-drawing
// (alternate) character set, or as the nearest ASCII character.
enum class LineDrawing : std::uint8_t {
    none,
    horizontal,
    vertical,
    upperLeft,
    upperRight,
    lowerLeft,
    lowerRight,
    teeLeft, // ├: the line goes right from a vertical one
    teeRight,
    teeUp, // ┴
    teeDown,
    cross,
    shade,
    block,
};
LineDrawing cp437LineDrawing(std::uint8_t byte);
// Always a printable ASCII character (32-126).
char cp437NearestAscii(std::uint8_t byte);
