// Fuzz target for the key decoder: terminal input bytes, where 0xFE stands for a
// silence (the escape delay passing). Whatever comes, every key is well formed,
// nothing multiplies, and a silence always leaves the decoder settled. The same
// bytes inside a terminal's string (short of the bytes that end one) type nothing.
#include "terminal/key_decoder.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint8_t silence = 0xFE;

void check(const DecodedKeys& keys, long& emitted) {
    if (keys.count < 0 || keys.count > 4) __builtin_trap();
    for (int i = 0; i < keys.count; ++i) {
        const KeyPress key = keys.keys[i];
        // A key is a character, or 0 and a scan code; Ctrl-C is only ever the break.
        if (key.character == 0 ? key.scanCode == 0 : key.scanCode != 0) __builtin_trap();
        if (key.character == 3) __builtin_trap();
    }
    emitted += keys.count;
}

bool endsString(std::uint8_t byte) {
    return byte == 7 || byte == 27 || byte == 0x18 || byte == 0x1A || byte == 3;
}

void checkSwallowed(const DecodedKeys& keys) {
    if (keys.count != 0 || keys.breakPressed) __builtin_trap();
}

// ESC ] 0 ; then the input (up to 4000 bytes, short of the string's length cap), then
// BEL: nothing comes out, and the decoder is back where it started, as it is at once
// after a silence, which gives the string up.
void checkString(const std::uint8_t* data, std::size_t size, const std::uint8_t* eightBit) {
    KeyDecoder decoder;
    decoder.eightBitToCp437 = eightBit;
    constexpr std::uint8_t introducer[] = {27, ']', '0', ';'};
    for (const std::uint8_t byte : introducer)
        checkSwallowed(decodeKeyByte(decoder, byte));
    for (std::size_t i = 0; i < size && i < 4000; ++i) {
        if (endsString(data[i])) continue;
        if (data[i] == silence) {
            checkSwallowed(decodeKeyTimeout(decoder));
            if (decoder.stage != KeyDecoderStage::ground) __builtin_trap();
            return;
        }
        checkSwallowed(decodeKeyByte(decoder, data[i]));
    }
    checkSwallowed(decodeKeyByte(decoder, 7));
    if (decoder.stage != KeyDecoderStage::ground) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::uint8_t eightBit[128];
    eightBit[0x69] = 130; // 0xE9, as in Latin-1
    KeyDecoder decoder;
    // The first byte's low bit picks the input: UTF-8 or an 8-bit locale.
    if (size > 0 && (data[0] & 1) != 0) decoder.eightBitToCp437 = eightBit;
    long emitted = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == silence) {
            check(decodeKeyTimeout(decoder), emitted);
            if (keyDecoderAwaitsMore(decoder)) __builtin_trap();
        } else {
            check(decodeKeyByte(decoder, data[i]), emitted);
        }
        if (decoder.parameterLength > sizeof decoder.parameters) __builtin_trap();
    }
    // At most an Esc and the key after it for each byte.
    if (emitted > 2 * static_cast<long>(size)) __builtin_trap();
    checkString(data, size, decoder.eightBitToCp437);
    return 0;
}
