// The browser's key events and typed text against the PC keys they must give, on
// one table, checked against the scan codes the terminal's key decoder uses.
#include "terminal/key_decoder.h"
#include "web/browser_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

enum Modifier : unsigned { none = 0, ctrl = 1, alt = 2, shift = 4, meta = 8 };

struct Expected {
    BrowserKeyKind kind;
    int character;
    int scanCode;
};
constexpr Expected nothing = {BrowserKeyKind::none, 0, 0};
constexpr Expected breaks = {BrowserKeyKind::breakKey, 0, 0};
constexpr Expected ch(int c) {
    return {BrowserKeyKind::press, c, 0};
}
constexpr Expected scan(int s) {
    return {BrowserKeyKind::press, 0, s};
}

struct Case {
    const char* key;
    const char* code;
    unsigned modifiers;
    Expected expected;
};

const Case cases[] = {
    // Text, through code page 437; Shift is already in the key's value.
    {"a", "KeyA", none, ch('a')},
    {"A", "KeyA", shift, ch('A')},
    {"5", "Digit5", none, ch('5')},
    {"5", "Numpad5", none, ch('5')},
    {" ", "Space", none, ch(' ')},
    {".", "Period", none, ch('.')},
    {"é", "KeyE", none, ch(0x82)}, // a composed or layout character as its byte
    {"ñ", "Semicolon", none, ch(0xA4)},
    {"€", "KeyE", none, nothing}, // no code page 437 byte
    {"☺", "KeyA", none, nothing}, // a glyph of a control byte is not typed
    {"😀", "KeyA", none, nothing},
    // The editing keys the line read acts on.
    {"Enter", "Enter", none, ch(13)},
    {"Enter", "NumpadEnter", none, ch(13)},
    {"Backspace", "Backspace", none, ch(8)},
    {"Escape", "Escape", none, ch(27)},
    // Two-code keys.
    {"ArrowUp", "ArrowUp", none, scan(72)},
    {"ArrowDown", "ArrowDown", none, scan(80)},
    {"Home", "Numpad7", none, scan(71)},
    {"End", "End", none, scan(79)},
    {"End", "End", ctrl, nothing}, // Ctrl+End and Alt+End are the browser's
    {"End", "End", alt, nothing},
    {"PageUp", "PageUp", none, scan(73)},
    {"PageDown", "PageDown", none, scan(81)},
    {"Insert", "Insert", none, scan(82)},
    {"Delete", "Delete", none, scan(83)},
    {"F", "KeyF", shift, ch('F')},
    // The break, by its character or by its physical key.
    {"c", "KeyC", ctrl, breaks},
    {"C", "KeyC", ctrl | shift, breaks},
    {"с", "KeyC", ctrl, breaks}, // a Cyrillic layout
    {"Cancel", "Pause", ctrl, breaks},
    {"Pause", "Pause", ctrl, breaks},
    {"Pause", "Pause", none, nothing},
    {"@", "KeyQ", ctrl | alt, ch('@')}, // AltGr types its character
    // The browser's and the system's: focus, function keys, every shortcut.
    {"Tab", "Tab", none, nothing},
    {"Tab", "Tab", shift, nothing},
    {"F1", "F1", none, nothing},
    {"F5", "F5", none, nothing},
    {"F11", "F11", none, nothing},
    {"F12", "F12", none, nothing},
    {"r", "KeyR", ctrl, nothing},
    {"l", "KeyL", ctrl, nothing},
    {"f", "KeyF", ctrl, nothing},
    {"p", "KeyP", ctrl, nothing},
    {"h", "KeyH", ctrl, nothing},
    {"v", "KeyV", ctrl, nothing},
    {"[", "BracketLeft", ctrl, nothing},
    {" ", "Space", ctrl, nothing},
    {"I", "KeyI", ctrl | shift, nothing},
    {"ArrowRight", "ArrowRight", ctrl, nothing},
    {"d", "KeyD", alt, nothing},
    {"å", "KeyA", alt, nothing},
    {"1", "Digit1", alt, nothing},
    {",", "Comma", alt, nothing},
    {"ArrowLeft", "ArrowLeft", alt, nothing},
    {"Delete", "Delete", ctrl | alt, nothing},
    {"r", "KeyR", meta, nothing},
    {"c", "KeyC", meta, nothing},
    // Keys without a meaning of their own.
    {"Shift", "ShiftLeft", shift, nothing},
    {"Control", "ControlLeft", ctrl, nothing},
    {"Dead", "BracketLeft", none, nothing},
    {"Unidentified", "", none, nothing},
    {"Process", "KeyA", none, nothing},
    {"CapsLock", "CapsLock", none, nothing},
    {"", "", none, nothing},
};

std::string describe(const Expected& e) {
    switch (e.kind) {
    case BrowserKeyKind::none: return "none";
    case BrowserKeyKind::breakKey: return "break";
    default: return "{" + std::to_string(e.character) + "," + std::to_string(e.scanCode) + "}";
    }
}

// Each event as the page hands it over: key and code in zeroed buffers, so that a look
// past a short value finds zeros and not the next string.
TEST(BrowserKeys, EveryKindOfKeyEvent) {
    for (const Case& c : cases) {
        char key[64] = {};
        char code[64] = {};
        std::strncpy(key, c.key, sizeof key - 1);
        std::strncpy(code, c.code, sizeof code - 1);
        BrowserKeyEvent event{key, code};
        event.ctrl = (c.modifiers & ctrl) != 0;
        event.alt = (c.modifiers & alt) != 0;
        event.shift = (c.modifiers & shift) != 0;
        event.meta = (c.modifiers & meta) != 0;
        const BrowserKey got = browserKeyPress(event);
        const Expected actual = {got.kind, got.press.character, got.press.scanCode};
        EXPECT_EQ(describe(actual), describe(c.expected))
            << "key \"" << c.key << "\" code \"" << c.code << "\" modifiers " << c.modifiers;
    }
}

// The keys both devices have give the same codes: the terminal's bytes for each key
// against the browser's event for it.
TEST(BrowserKeys, AgreeWithTheTerminalKeyDecoder) {
    struct Pair {
        const char* bytes;
        BrowserKeyEvent event;
    } pairs[] = {
        {"\x1b[A", {"ArrowUp", "ArrowUp"}}, {"\x1b[6~", {"PageDown", "PageDown"}},
        {"\x1b[3~", {"Delete", "Delete"}},  {"\x7f", {"Backspace", "Backspace"}},
        {"\r", {"Enter", "Enter"}},         {"\xc3\xa9", {"é", "KeyE"}},
    };
    for (const Pair& p : pairs) {
        KeyDecoder decoder;
        DecodedKeys decoded;
        for (const char* b = p.bytes; *b != '\0'; ++b) {
            const DecodedKeys more = decodeKeyByte(decoder, static_cast<std::uint8_t>(*b));
            for (int i = 0; i < more.count; ++i)
                decoded.keys[decoded.count++] = more.keys[i];
        }
        ASSERT_EQ(decoded.count, 1) << p.event.key;
        const BrowserKey browser = browserKeyPress(p.event);
        EXPECT_EQ(browser.press.character, decoded.keys[0].character) << p.event.key;
        EXPECT_EQ(browser.press.scanCode, decoded.keys[0].scanCode) << p.event.key;
    }
}

TEST(BrowserKeys, TypedText) {
    struct TextCase {
        char32_t codePoint;
        Expected expected;
    } textCases[] = {
        {U'M', ch('M')}, {U'.', ch('.')},      {U'ü', ch(0x81)},   {U'\n', ch(13)},
        {U'\r', ch(13)}, {U'\t', nothing},     {U'\x7f', nothing}, {U'\x01', nothing},
        {U'€', nothing}, {U'\u00A0', ch(255)},
    };
    for (const TextCase& t : textCases) {
        const BrowserKey got = browserTextKey(t.codePoint);
        EXPECT_EQ(describe({got.kind, got.press.character, got.press.scanCode}),
                  describe(t.expected))
            << "U+" << std::hex << static_cast<unsigned>(t.codePoint);
    }
}

} // namespace
