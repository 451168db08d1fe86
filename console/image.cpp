// The decoder of crunched pictures: walks the byte stream once, keeping a write
// position, a row start and a running attribute, and puts cells straight into
// cellBuffer. The cursor and the console's current attribute are never touched.
#include "console/image.h"

#include "console/console.h"

namespace {

// Stream codes below 32; every byte from 32 up is a character.
constexpr std::uint8_t lastForegroundCode = 15;
constexpr std::uint8_t firstBackgroundCode = 16;
constexpr std::uint8_t lastBackgroundCode = 23;
constexpr std::uint8_t nextRowCode = 24;
constexpr std::uint8_t blankRunCode = 25;
constexpr std::uint8_t characterRunCode = 26;
constexpr std::uint8_t blinkToggleCode = 27;
constexpr std::uint8_t firstCharacter = 32;

constexpr std::uint8_t blank = 32;

// Positions are wide so that a far-off destination followed by many rows cannot overflow.
struct Decoder {
    std::int64_t position;
    std::int64_t rowStart;
    TextAttribute attribute;
};

// Cells outside the buffer (past index 1999, or before 0) are dropped, not written.
void putCells(Decoder& d, int count, std::uint8_t character) {
    for (int i = 0; i < count; ++i, ++d.position)
        if (d.position >= 0 && d.position < screenCells)
            cellBuffer[d.position] = ScreenCell{character, d.attribute};
}

} // namespace

void uncrunchImage(const std::uint8_t* bytes, std::uint16_t length, int destination) {
    Decoder d{destination, destination, 0};
    std::uint32_t at = 0;
    while (at < length) {
        const std::uint8_t b = bytes[at++];
        if (b <= lastForegroundCode) {
            d.attribute = TextAttribute((d.attribute & 0xF0) | b);
        } else if (b <= lastBackgroundCode) {
            d.attribute = TextAttribute((d.attribute & 0x8F) | ((b - firstBackgroundCode) << 4));
        } else if (b == nextRowCode) {
            d.rowStart += screenColumns;
            d.position = d.rowStart;
        } else if (b == blankRunCode) {
            // A run cut off by the end of the stream draws nothing and ends the picture.
            if (length - at < 1) return;
            putCells(d, bytes[at] + 1, blank);
            at += 1;
        } else if (b == characterRunCode) {
            if (length - at < 2) return;
            putCells(d, bytes[at] + 1, bytes[at + 1]);
            at += 2;
        } else if (b == blinkToggleCode) {
            d.attribute ^= blinkBit;
        } else if (b >= firstCharacter) {
            putCells(d, 1, b);
        }
        // Codes 28 to 31 only use up their byte.
    }
}
