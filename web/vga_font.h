// The PC's 8 x 16 character glyphs the page draws the screen with.
#pragma once

#include <cstdint>

// Glyph of byte b, row r (0 at the top): bit 7 is the leftmost pixel.
extern const std::uint8_t vgaFont[256][16];
