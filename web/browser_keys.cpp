// The browser's key names and physical key codes, mapped to the PC keyboard.
#include "web/browser_keys.h"

#include "console/cp437.h"
#include "console/scan_codes.h"

namespace {

constexpr std::uint8_t enter = 13, backspace = 8, escapeKey = 27;

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

BrowserKey press(std::uint8_t character, std::uint8_t scanCode = 0) {
    return BrowserKey{BrowserKeyKind::press, KeyPress{character, scanCode}};
}

BrowserKey scan(std::uint8_t scanCode) {
    return press(0, scanCode);
}

constexpr BrowserKey noKey = {};

// The code point of a key value that is exactly one character, or -1.
long singleCharacter(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[0];
    int length = 0;
    char32_t codePoint = 0;
    if (lead == 0) return -1;
    if (lead < 0x80) {
        length = 1;
        codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return -1;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    return bytes[length] == 0 ? static_cast<long>(codePoint) : -1;
}

// The named keys without a character, by KeyboardEvent.key. The function keys are not
// among them: they are the browser's and the system's (F5 reloads, F11 fills the screen).
std::uint8_t namedKeyScanCode(const char* key) {
    struct Named {
        const char* name;
        std::uint8_t scanCode;
    };
    static constexpr Named named[] = {
        {"ArrowUp", scanUp},       {"ArrowDown", scanDown},    {"ArrowLeft", scanLeft},
        {"ArrowRight", scanRight}, {"Home", scanHome},         {"End", scanEnd},
        {"PageUp", scanPageUp},    {"PageDown", scanPageDown}, {"Insert", scanInsert},
        {"Delete", scanDelete},
    };
    for (const Named& n : named)
        if (same(key, n.name)) return n.scanCode;
    return 0;
}

// Ctrl+C, by its character or else by its physical key (a Cyrillic layout's Ctrl+C is
// still the break).
bool isCtrlC(long character, const char* code) {
    return character == 'c' || character == 'C' || same(code, "KeyC");
}

} // namespace

// The game reads lines of text (with Backspace, Esc and Enter) and single keys; every
// shortcut of the browser or the system stays theirs: Tab and Shift+Tab move the focus,
// the function keys, and Ctrl, Alt or Meta with any key but Ctrl-C and Ctrl+Break.
BrowserKey browserKeyPress(const BrowserKeyEvent& event) {
    const char* key = event.key;
    // Ctrl+Break: "Cancel" where the system knows it, the Pause key with Ctrl elsewhere.
    if (same(key, "Cancel") || (event.ctrl && same(event.code, "Pause")))
        return BrowserKey{BrowserKeyKind::breakKey, {0, 0}};
    if (event.meta) return noKey;
    const long character = singleCharacter(key);
    // AltGr arrives as Ctrl and Alt together, with the character it typed.
    const bool altGraph = event.ctrl && event.alt && character >= 0;
    if (event.ctrl && !event.alt && isCtrlC(character, event.code))
        return BrowserKey{BrowserKeyKind::breakKey, {0, 0}};
    if ((event.ctrl || event.alt) && !altGraph) return noKey;
    if (same(key, "Enter")) return press(enter);
    if (same(key, "Backspace")) return press(backspace);
    if (same(key, "Escape")) return press(escapeKey);
    if (const std::uint8_t scanCode = namedKeyScanCode(key); scanCode != 0) return scan(scanCode);
    if (character < 0) return noKey; // Tab, Shift, Dead, Unidentified and the other named keys
    const int cp437 = cp437FromUnicode(static_cast<char32_t>(character));
    return cp437 >= 0 ? press(static_cast<std::uint8_t>(cp437)) : noKey;
}

BrowserKey browserTextKey(char32_t codePoint) {
    if (codePoint == '\n' || codePoint == '\r') return press(enter);
    const int cp437 = cp437FromUnicode(codePoint);
    return cp437 >= 0 ? press(static_cast<std::uint8_t>(cp437)) : noKey;
}
