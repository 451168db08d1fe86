// The PC keyboard's scan codes for keys without a character, shared by every
// device's key mapping so that a key means the same whatever sends it.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t scanUp = 72, scanDown = 80, scanLeft = 75, scanRight = 77;
inline constexpr std::uint8_t scanHome = 71, scanEnd = 79, scanPageUp = 73, scanPageDown = 81;
inline constexpr std::uint8_t scanInsert = 82, scanDelete = 83, scanBackTab = 15, scanCtrlAt = 3;
// F1 to F10 are 59 to 68; F11 and F12 stand apart.
inline constexpr std::uint8_t scanF1 = 59, scanF11 = 133, scanF12 = 134;
inline constexpr std::uint8_t scanAltOpenBracket = 26, scanAltO = 24;

// Alt+key: the scan code of the key, or 0 for a key the PC gives none.
constexpr std::uint8_t altScanCode(std::uint8_t c) {
    // Rows of the PC keyboard: scan codes 16-25, 30-38 and 44-50.
    constexpr char letters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z')
        for (int i = 0; i < static_cast<int>(sizeof letters); ++i)
            if (letters[i] == c) return static_cast<std::uint8_t>(16 + i);
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + c - '1');
    switch (c) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    default: return 0;
    }
}

// Function key n (1 to 12).
constexpr std::uint8_t functionKeyScanCode(int n) {
    return n == 11 ? scanF11 : n == 12 ? scanF12 : static_cast<std::uint8_t>(scanF1 + n - 1);
}
