// The browser's key names and physical key codes, mapped to the PC keyboard.
#include "web/browser_keys.h"

#include "console/cp437.h"
#include "console/scan_codes.h"

namespace {

constexpr std::uint8_t enter = 13, backspace = 8, tab = 9, escapeKey = 27;

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool startsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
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

// The named keys without a character, by KeyboardEvent.key.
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
    // F1 to F12 (F13 and on have no PC key).
    if (key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
        const int number = key[2] == '\0' ? key[1] - '0'
                           : key[1] == '1' && key[2] >= '0' && key[2] <= '2' && key[3] == '\0'
                               ? 10 + key[2] - '0'
                               : 0;
        if (number >= 1) return functionKeyScanCode(number);
    }
    return 0;
}

// The unshifted US character of a physical key, for Alt+key: Alt changes what some
// layouts report as the key's value (Option+A is "å" on a Mac), never its code.
std::uint8_t physicalCharacter(const char* code) {
    if (startsWith(code, "Key") && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0')
        return static_cast<std::uint8_t>(code[3] - 'A' + 'a');
    if (startsWith(code, "Digit") && code[5] >= '0' && code[5] <= '9' && code[6] == '\0')
        return static_cast<std::uint8_t>(code[5]);
    struct Named {
        const char* code;
        char character;
    };
    static constexpr Named named[] = {
        {"Minus", '-'},     {"Equal", '='},  {"BracketLeft", '['}, {"BracketRight", ']'},
        {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},   {"Backslash", '\\'},
        {"Comma", ','},     {"Period", '.'}, {"Slash", '/'},
    };
    for (const Named& n : named)
        if (same(code, n.code)) return static_cast<std::uint8_t>(n.character);
    return 0;
}

// Alt+key by the physical key; none for a key the PC gives no Alt code.
BrowserKey altKey(std::uint8_t physical) {
    if (physical == '[') return scan(scanAltOpenBracket);
    const std::uint8_t alt = altScanCode(physical);
    return alt != 0 ? scan(alt) : noKey;
}

// Ctrl+character as the PC gives it: the control characters, Ctrl-C the break.
BrowserKey ctrlKey(long character, bool shift) {
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    if (character == 'c') return BrowserKey{BrowserKeyKind::breakKey, {0, 0}};
    // Ctrl+V stays the browser's paste, whose text then arrives as typed characters;
    // Ctrl+Shift+key stays the browser's too (its developer tools and the like).
    if (character == 'v' || shift) return noKey;
    if (character >= 'a' && character <= 'z')
        return press(static_cast<std::uint8_t>(character - 'a' + 1));
    if (character == '@' || character == ' ' || character == '2') return scan(scanCtrlAt);
    if (character == '[') return press(escapeKey);
    return noKey;
}

} // namespace

BrowserKey browserKeyPress(const BrowserKeyEvent& event) {
    const char* key = event.key;
    // Ctrl+Break: "Cancel" where the system knows it, the Pause key with Ctrl elsewhere.
    if (same(key, "Cancel") || (event.ctrl && same(event.code, "Pause")))
        return BrowserKey{BrowserKeyKind::breakKey, {0, 0}};
    if (event.meta) return noKey; // the system's and the browser's own shortcuts
    const long character = singleCharacter(key);
    const std::uint8_t physical = physicalCharacter(event.code);
    // AltGr arrives as Ctrl and Alt together, with the character it typed.
    const bool altGraph = event.ctrl && event.alt && character >= 0;
    if (event.ctrl && event.alt && !altGraph) return noKey;
    // With a modifier a character key counts by its character, or else by its physical
    // key (a Cyrillic layout's Ctrl+C is still the break); the named keys stay themselves.
    if (event.alt && !altGraph && physical != 0) return altKey(physical);
    if (event.ctrl && !altGraph) {
        if (character >= 0 && character < 0x80) return ctrlKey(character, event.shift);
        if (physical != 0) return ctrlKey(physical, event.shift);
    }
    if (same(key, "Enter")) return press(enter);
    if (same(key, "Backspace")) return press(backspace);
    if (same(key, "Escape")) return press(escapeKey);
    if (same(key, "Tab")) return event.shift ? scan(scanBackTab) : press(tab);
    if (const std::uint8_t scanCode = namedKeyScanCode(key); scanCode != 0) return scan(scanCode);
    if (character < 0) return noKey; // Shift, Dead, Unidentified and the other named keys
    const int cp437 = cp437FromUnicode(static_cast<char32_t>(character));
    return cp437 >= 0 ? press(static_cast<std::uint8_t>(cp437)) : noKey;
}

BrowserKey browserTextKey(char32_t codePoint) {
    if (codePoint == '\n' || codePoint == '\r') return press(enter);
    const int cp437 = cp437FromUnicode(codePoint);
    return cp437 >= 0 ? press(static_cast<std::uint8_t>(cp437)) : noKey;
}
