// Turns the bytes a terminal sends for the keyboard into PC key presses: UTF-8
// text into code page 437 characters, escape sequences into scan codes, Ctrl-C
// into the break and Ctrl-L into a repaint; the terminal's own reports are
// swallowed. Pure: the state lives in a value the caller keeps.
#pragma once

#include "console/device.h"

#include <cstdint>

enum class KeyDecoderStage : std::uint8_t {
    ground,
    escape,          // after ESC: Alt+key, a sequence, or (after the timeout) a lone Esc
    controlSequence, // after ESC [
    linuxFunction,   // after ESC [ [ (the Linux console's F1-F5)
    singleShift,     // after ESC O
    mouseReport,     // the three raw bytes after ESC [ M
    stringStart,     // after ESC ] P _ ^ or X: a string, or (after the timeout) Alt+key
    controlString,   // inside an OSC, DCS, APC, PM or SOS string, up to BEL or ESC backslash
    stringEscape,    // ESC inside a string: it ends the string, and begins ST or a new sequence
    utf8,            // inside a multi-byte character
};

struct KeyDecoder {
    KeyDecoderStage stage = KeyDecoderStage::ground;
    // Parameter bytes of the sequence being read; a longer sequence is still swallowed whole.
    std::uint8_t parameters[16] = {};
    std::uint8_t parameterLength = 0;
    bool parametersOverflowed = false;
    std::uint8_t intermediate = 0;      // the sequence's last intermediate byte (0x20-0x2F)
    std::uint8_t intermediateCount = 0; // how many it had (counted up to 255)
    std::uint8_t introducer = 0;        // the byte after ESC that began the string being read
    std::uint16_t stringLength = 0;     // bytes of that string swallowed so far
    std::uint8_t bytesToSkip = 0;       // left of a mouse report
    std::uint8_t continuationsLeft = 0; // left of a UTF-8 character
    char32_t codePoint = 0;
    char32_t leastCodePoint = 0;      // below it the character's bytes were an overlong form
    bool afterCarriageReturn = false; // so that a pasted CR LF is one Enter
    // Input in an 8-bit locale: each byte 128-255 to its code page 437 byte (0 when it
    // has none). Null when the input is UTF-8.
    const std::uint8_t* eightBitToCp437 = nullptr;
};

// What one byte (or a timeout) produced.
struct DecodedKeys {
    KeyPress keys[4] = {};
    int count = 0;
    bool breakPressed = false; // Ctrl-C
    // Ctrl-L, the terminal programs' key for drawing the screen again after something
    // else wrote on it (a wall message, the ssh client's own): the device's, not a key.
    bool repaintPressed = false;
};

DecodedKeys decodeKeyByte(KeyDecoder& decoder, std::uint8_t byte);
// True while the decoder holds an ESC, an unfinished sequence or a terminal's string
// that only more bytes, or their absence for a short while, can settle. A UTF-8
// character waits for its end as long as it takes.
bool keyDecoderAwaitsMore(const KeyDecoder& decoder);
// No further byte came in time: a lone ESC is the Esc key, an unfinished sequence
// counts as what it is so far, and a string broken off is abandoned.
DecodedKeys decodeKeyTimeout(KeyDecoder& decoder);
