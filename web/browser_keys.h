// Turns a browser's key events and typed text into PC key presses: characters
// through code page 437, the game's other keys to the same scan codes the terminal's key
// decoder gives, Ctrl-C and Ctrl+Break into the break; the browser keeps the rest. Pure.
#pragma once

#include "console/device.h"

#include <cstdint>

// A keydown as the browser reports it: KeyboardEvent.key and .code (UTF-8), and the modifiers.
struct BrowserKeyEvent {
    const char* key;
    const char* code;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
};

enum class BrowserKeyKind : std::uint8_t {
    none,     // not a key of the game's: the browser keeps it (Tab, F5, Ctrl+R, a lone Shift)
    press,    // the key `press`
    breakKey, // Ctrl-C or Ctrl+Break
};

struct BrowserKey {
    BrowserKeyKind kind = BrowserKeyKind::none;
    KeyPress press = {0, 0};
};

BrowserKey browserKeyPress(const BrowserKeyEvent& event);

// One character of typed or pasted text (an on-screen keyboard, a paste, a composed
// character): its code page 437 byte, a line break as Enter; anything else is none.
BrowserKey browserTextKey(char32_t codePoint);
