// The key decoder: a small state machine over terminal input bytes, after the
// way VT-style terminals and xterm, rxvt and the Linux console encode keys.
#include "console/key_decoder.h"

#include "console/cp437.h"
#include "console/scan_codes.h"

namespace {

constexpr std::uint8_t enter = 13, backspace = 8, escapeKey = 27, ctrlC = 3;

// The number a VT "~" sequence carries, to its key.
std::uint8_t tildeScanCode(int number) {
    switch (number) {
    case 1:
    case 7: return scanHome;
    case 4:
    case 8: return scanEnd;
    case 2: return scanInsert;
    case 3: return scanDelete;
    case 5: return scanPageUp;
    case 6: return scanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<std::uint8_t>(scanF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<std::uint8_t>(scanF1 + 5 + number - 17);
    case 23: return scanF11;
    case 24: return scanF12;
    default: return 0; // 200/201 (paste markers) and the rest: swallowed
    }
}

// A final byte that names its key by itself (cursor keys and their kin), in CSI
// or SS3 form; 0 when it does not.
std::uint8_t letterScanCode(std::uint8_t final) {
    switch (final) {
    case 'A':
    case 'a': return scanUp; // lower case: rxvt's modified cursor keys
    case 'B':
    case 'b': return scanDown;
    case 'C':
    case 'c': return scanRight;
    case 'D':
    case 'd': return scanLeft;
    case 'H': return scanHome;
    case 'F': return scanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<std::uint8_t>(scanF1 + final - 'P');
    default: return 0;
    }
}

// ---- Output ----------------------------------------------------------------------

void emit(DecodedKeys& out, std::uint8_t character, std::uint8_t scanCode = 0) {
    if (out.count < static_cast<int>(sizeof out.keys / sizeof out.keys[0]))
        out.keys[out.count++] = KeyPress{character, scanCode};
}

void emitScan(DecodedKeys& out, std::uint8_t scanCode) {
    if (scanCode != 0) emit(out, 0, scanCode);
}

void enterStage(KeyDecoder& d, KeyDecoderStage stage) {
    d.stage = stage;
    d.parameterLength = 0;
    d.parametersOverflowed = false;
}

// ---- Sequences ---------------------------------------------------------------------

// The first number among the parameters (as in "15;2"), or `absent` when there is none.
int firstParameter(const KeyDecoder& d, int absent) {
    int number = 0;
    bool any = false;
    for (int i = 0; i < d.parameterLength && d.parameters[i] != ';'; ++i) {
        if (d.parameters[i] < '0' || d.parameters[i] > '9') return -1;
        if (number < 1000) number = number * 10 + (d.parameters[i] - '0');
        any = true;
    }
    return any ? number : absent;
}

bool privateParameters(const KeyDecoder& d) {
    return d.parameterLength > 0 && d.parameters[0] >= '<' && d.parameters[0] <= '?';
}

void finishControlSequence(KeyDecoder& d, std::uint8_t final, DecodedKeys& out) {
    const bool plain = !d.parametersOverflowed && !privateParameters(d);
    const int number = firstParameter(d, -1);
    enterStage(d, KeyDecoderStage::ground);
    if (!plain) return;
    switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': // VT form; rxvt marks modifiers by the final byte
        emitScan(out, tildeScanCode(number));
        return;
    case 'Z': emit(out, 0, scanBackTab); return;
    default: emitScan(out, letterScanCode(final));
    }
}

void finishSingleShift(KeyDecoder& d, std::uint8_t final, DecodedKeys& out) {
    enterStage(d, KeyDecoderStage::ground);
    // The keypad in application mode.
    if (final >= 'p' && final <= 'y')
        return emit(out, static_cast<std::uint8_t>('0' + final - 'p'));
    switch (final) {
    case 'M': return emit(out, enter);
    case 'j': return emit(out, '*');
    case 'k': return emit(out, '+');
    case 'l': return emit(out, ',');
    case 'm': return emit(out, '-');
    case 'n': return emit(out, '.');
    case 'o': return emit(out, '/');
    case 'X': return emit(out, '=');
    default: emitScan(out, letterScanCode(final));
    }
}

void keepParameter(KeyDecoder& d, std::uint8_t byte) {
    if (d.parameterLength < sizeof d.parameters)
        d.parameters[d.parameterLength++] = byte;
    else
        d.parametersOverflowed = true;
}

// ---- Bytes outside sequences -----------------------------------------------------

void decodeUtf8Start(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    if (d.eightBitToCp437 != nullptr) {
        if (d.eightBitToCp437[byte - 128] != 0) emit(out, d.eightBitToCp437[byte - 128]);
        return;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        d.codePoint = byte & 0x1F;
        d.continuationsLeft = 1;
        d.leastCodePoint = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        d.codePoint = byte & 0x0F;
        d.continuationsLeft = 2;
        d.leastCodePoint = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        d.codePoint = byte & 0x07;
        d.continuationsLeft = 3;
        d.leastCodePoint = 0x10000;
    } else {
        return; // a stray continuation or an invalid byte
    }
    d.stage = KeyDecoderStage::utf8;
}

void decodeGround(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    const bool afterCarriageReturn = d.afterCarriageReturn;
    d.afterCarriageReturn = byte == 13;
    if (byte >= 128) return decodeUtf8Start(d, byte, out);
    switch (byte) {
    case ctrlC: out.breakPressed = true; return;
    case 13: return emit(out, enter);
    case 10:
        if (!afterCarriageReturn) emit(out, enter);
        return;
    case 8:
    case 127: return emit(out, backspace);
    case 27: return enterStage(d, KeyDecoderStage::escape);
    case 0: return emit(out, 0, scanCtrlAt);
    default: emit(out, byte); // text, Tab and the other Ctrl-letters as themselves
    }
}

void decodeEscape(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    if (byte == '[') return enterStage(d, KeyDecoderStage::controlSequence);
    if (byte == 'O') return enterStage(d, KeyDecoderStage::singleShift);
    if (byte == 27) return emit(out, escapeKey); // Esc, and a new ESC begins
    const std::uint8_t alt = byte < 128 ? altScanCode(byte) : 0;
    enterStage(d, KeyDecoderStage::ground);
    if (alt != 0) return emit(out, 0, alt);
    // Esc followed at once by a key that has no Alt form: both keys.
    emit(out, escapeKey);
    decodeGround(d, byte, out);
}

void decodeSequenceByte(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    const bool csi = d.stage == KeyDecoderStage::controlSequence;
    if (byte == 27) return enterStage(d, KeyDecoderStage::escape);
    if (byte == ctrlC) {
        enterStage(d, KeyDecoderStage::ground);
        out.breakPressed = true;
        return;
    }
    if (byte < 0x20) return decodeGround(d, byte, out); // controls act inside sequences
    if (byte >= 0x7F) {
        if (byte == 0x7F) return; // ignored inside a sequence
        enterStage(d, KeyDecoderStage::ground);
        return decodeGround(d, byte, out);
    }
    if (csi && d.parameterLength == 0 && !d.parametersOverflowed) {
        if (byte == '[') return enterStage(d, KeyDecoderStage::linuxFunction);
        if (byte == 'M') { // an X10 mouse report: three raw bytes follow
            enterStage(d, KeyDecoderStage::mouseReport);
            d.bytesToSkip = 3;
            return;
        }
    }
    // rxvt's "ESC [ 2 $" ends with what is otherwise an intermediate byte.
    if (csi && byte == '$' && d.parameterLength > 0) return finishControlSequence(d, byte, out);
    if (byte < 0x40) return keepParameter(d, byte); // parameter and intermediate bytes
    if (csi)
        finishControlSequence(d, byte, out);
    else
        finishSingleShift(d, byte, out);
}

} // namespace

// ---- The decoder's operations ---------------------------------------------------------

DecodedKeys decodeKeyByte(KeyDecoder& d, std::uint8_t byte) {
    DecodedKeys out;
    switch (d.stage) {
    case KeyDecoderStage::ground: decodeGround(d, byte, out); break;
    case KeyDecoderStage::escape: decodeEscape(d, byte, out); break;
    case KeyDecoderStage::controlSequence:
    case KeyDecoderStage::singleShift: decodeSequenceByte(d, byte, out); break;
    case KeyDecoderStage::linuxFunction:
        enterStage(d, KeyDecoderStage::ground);
        if (byte >= 'A' && byte <= 'E')
            emit(out, 0, static_cast<std::uint8_t>(scanF1 + byte - 'A'));
        else if (byte == 27 || byte == ctrlC || byte < 0x20)
            decodeGround(d, byte, out);
        break;
    case KeyDecoderStage::mouseReport:
        // Its bytes are 32 and up: a control byte means the report broke off, and it
        // counts afresh (an ESC begins the next key instead of being swallowed).
        if (byte < 0x20) {
            enterStage(d, KeyDecoderStage::ground);
            decodeGround(d, byte, out);
        } else if (--d.bytesToSkip == 0) {
            enterStage(d, KeyDecoderStage::ground);
        }
        break;
    case KeyDecoderStage::utf8:
        if (byte >= 0x80 && byte <= 0xBF) {
            d.codePoint = (d.codePoint << 6) | (byte & 0x3F);
            if (--d.continuationsLeft == 0) {
                d.stage = KeyDecoderStage::ground;
                // An overlong form (say, "[" in three bytes) is no character at all,
                // so that nothing but the byte itself ever types an ASCII character.
                if (d.codePoint < d.leastCodePoint) break;
                const int cp437 = cp437FromUnicode(d.codePoint);
                if (cp437 >= 0) emit(out, static_cast<std::uint8_t>(cp437));
            }
        } else { // the character broke off: drop it and take the byte afresh
            d.stage = KeyDecoderStage::ground;
            decodeGround(d, byte, out);
        }
        break;
    }
    return out;
}

bool keyDecoderAwaitsMore(const KeyDecoder& d) {
    switch (d.stage) {
    case KeyDecoderStage::escape:
    case KeyDecoderStage::controlSequence:
    case KeyDecoderStage::linuxFunction:
    case KeyDecoderStage::singleShift:
    case KeyDecoderStage::mouseReport: return true;
    default: return false; // a UTF-8 character may be split anywhere and waits as long as it must
    }
}

DecodedKeys decodeKeyTimeout(KeyDecoder& d) {
    DecodedKeys out;
    const KeyDecoderStage stage = d.stage;
    const bool bare = d.parameterLength == 0 && !d.parametersOverflowed;
    if (!keyDecoderAwaitsMore(d)) return out;
    enterStage(d, KeyDecoderStage::ground);
    if (stage == KeyDecoderStage::escape) emit(out, escapeKey);
    // ESC [ and ESC O alone were Alt+[ and Alt+O.
    else if (stage == KeyDecoderStage::controlSequence && bare)
        emit(out, 0, scanAltOpenBracket);
    else if (stage == KeyDecoderStage::singleShift && bare)
        emit(out, 0, scanAltO);
    return out;
}
