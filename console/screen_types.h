// The value types every subsystem shares: screen cells and their attributes,
// the fixed 40-character text, and the crunched picture handle.
#pragma once

#include <cstddef>
#include <cstdint>

// Bits 0-3 foreground, bits 4-6 background, bit 7 blink.
using TextAttribute = std::uint8_t;

inline constexpr TextAttribute blinkBit = 0x80;

struct ScreenCell {
    std::uint8_t character; // code page 437
    TextAttribute attribute;
};

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;
inline constexpr int screenCells = screenColumns * screenRows;

// Text of at most 40 eight-bit characters, held by value; a longer value keeps its first 40.
struct Text40 {
    static constexpr int capacity = 40;
    std::uint8_t length = 0;
    std::uint8_t chars[capacity] = {};

    constexpr Text40() = default;
    constexpr Text40(const char* text) { assign(text); }

    constexpr void assign(const std::uint8_t* bytes, int count) {
        length = static_cast<std::uint8_t>(count < capacity ? (count < 0 ? 0 : count) : capacity);
        for (int i = 0; i < length; ++i)
            chars[i] = bytes[i];
    }
    constexpr void assign(const char* text) {
        int count = 0;
        while (count < capacity && text[count] != '\0')
            ++count;
        length = static_cast<std::uint8_t>(count);
        for (int i = 0; i < count; ++i)
            chars[i] = static_cast<std::uint8_t>(text[i]);
    }

    friend constexpr bool operator==(const Text40& a, const Text40& b) {
        if (a.length != b.length) return false;
        for (int i = 0; i < a.length; ++i)
            if (a.chars[i] != b.chars[i]) return false;
        return true;
    }
};

// A picture in the crunched stream format, with its length in bytes.
struct CrunchedImage {
    const std::uint8_t* bytes;
    std::uint16_t length;
};
