// The key decoder: a small state machine over terminal input bytes, after the
// way VT-style terminals and xterm, rxvt and the Linux console encode keys and
// frame their reports.
#include "terminal/key_decoder.h"

#include "console/cp437.h"
#include "console/scan_codes.h"

namespace {

constexpr std::uint8_t enter = 13, backspace = 8, escapeKey = 27, ctrlC = 3, ctrlL = 12;
constexpr std::uint8_t bell = 7, cancel = 0x18, substitute = 0x1A, del = 0x7F;

// ---- Keys named by sequences -----------------------------------------------------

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
    d.intermediate = 0;
    d.intermediateCount = 0;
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
    case ctrlL: out.repaintPressed = true; return;
    case 13: return emit(out, enter);
    case 10:
        if (!afterCarriageReturn) emit(out, enter);
        return;
    case 8:
    case del: return emit(out, backspace);
    case 27: return enterStage(d, KeyDecoderStage::escape);
    case 0: return emit(out, 0, scanCtrlAt);
    default: emit(out, byte); // text, Tab and the other Ctrl-letters as themselves
    }
}

void decodeUtf8Continuation(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    if (byte < 0x80 || byte > 0xBF) { // the character broke off: drop it and take the byte afresh
        d.stage = KeyDecoderStage::ground;
        return decodeGround(d, byte, out);
    }
    d.codePoint = (d.codePoint << 6) | (byte & 0x3F);
    if (--d.continuationsLeft > 0) return;
    d.stage = KeyDecoderStage::ground;
    // An overlong form (say, "[" in three bytes) is no character at all, so that
    // nothing but the byte itself ever types an ASCII character.
    if (d.codePoint < d.leastCodePoint) return;
    const int cp437 = cp437FromUnicode(d.codePoint);
    if (cp437 >= 0) emit(out, static_cast<std::uint8_t>(cp437));
}

// ESC and then `byte` that begins no sequence: Alt+key where the PC has one, else
// the Esc key and then the key itself.
void escapeThen(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    const std::uint8_t alt = byte < 128 ? altScanCode(byte) : 0;
    enterStage(d, KeyDecoderStage::ground);
    if (alt != 0) return emit(out, 0, alt);
    emit(out, escapeKey);
    decodeGround(d, byte, out);
}

bool beginsString(std::uint8_t byte) {
    return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

void decodeEscape(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    if (byte == '[') return enterStage(d, KeyDecoderStage::controlSequence);
    if (byte == 'O') return enterStage(d, KeyDecoderStage::singleShift);
    if (byte == 27) return emit(out, escapeKey); // Esc, and a new ESC begins
    if (beginsString(byte)) {
        enterStage(d, KeyDecoderStage::stringStart);
        d.introducer = byte;
        return;
    }
    escapeThen(d, byte, out);
}

// ---- Control sequences: ESC [ and ESC O ------------------------------------------
//
// They follow the standard grammar: parameter bytes 0x30-0x3F, then intermediate
// bytes 0x20-0x2F, then one final byte 0x40-0x7E. Other control bytes act inside a
// sequence as they would outside it, and Ctrl-C is the break. DEL, a byte of 128 or
// more, or a parameter byte after an intermediate fit no sequence: the sequence ends
// there, counting as what it is so far (see settleSequence), and the byte is decoded
// afresh as typed input, so that the Backspace or the letter behind it is never lost.

void keepParameter(KeyDecoder& d, std::uint8_t byte) {
    if (d.parameterLength < sizeof d.parameters)
        d.parameters[d.parameterLength++] = byte;
    else
        d.parametersOverflowed = true;
}

void keepIntermediate(KeyDecoder& d, std::uint8_t byte) {
    d.intermediate = byte;
    if (d.intermediateCount < 255) ++d.intermediateCount;
}

// The first number among the parameters (as in "15;2", or "15:1" with a
// sub-parameter), `absent` when there is none, or -1 when it is no number.
int firstParameter(const KeyDecoder& d, int absent) {
    int number = 0;
    bool any = false;
    for (int i = 0; i < d.parameterLength && d.parameters[i] != ';' && d.parameters[i] != ':';
         ++i) {
        if (d.parameters[i] < '0' || d.parameters[i] > '9') return -1;
        if (number < 1000) number = number * 10 + (d.parameters[i] - '0');
        any = true;
    }
    return any ? number : absent;
}

bool privateParameters(const KeyDecoder& d) {
    return d.parameterLength > 0 && d.parameters[0] >= '<' && d.parameters[0] <= '?';
}

// Nothing read yet after ESC [ or ESC O.
bool bareSequence(const KeyDecoder& d) {
    return d.parameterLength == 0 && !d.parametersOverflowed && d.intermediateCount == 0;
}

// rxvt sends Shift with Insert, Delete, Page Up and the like as ESC [ n $, ending on
// what the grammar takes for an intermediate byte. Only what comes next tells it
// from a longer sequence with that intermediate (a mode report, ESC [ 2 ; 1 $ y): a
// final byte makes the longer sequence, anything else (silence, the next key's ESC)
// means the key.
std::uint8_t rxvtDollarKey(const KeyDecoder& d) {
    if (d.stage != KeyDecoderStage::controlSequence || d.intermediateCount != 1 ||
        d.intermediate != '$' || d.parametersOverflowed)
        return 0;
    return tildeScanCode(firstParameter(d, -1));
}

// A sequence that ends without its final byte counts as what it is so far: ESC [
// and ESC O alone were Alt+[ and Alt+O, rxvt's ESC [ n $ is its key, and anything
// else is dropped.
void settleSequence(KeyDecoder& d, DecodedKeys& out) {
    if (bareSequence(d))
        emit(out, 0, d.stage == KeyDecoderStage::controlSequence ? scanAltOpenBracket : scanAltO);
    else
        emitScan(out, rxvtDollarKey(d));
    enterStage(d, KeyDecoderStage::ground);
}

void finishControlSequence(KeyDecoder& d, std::uint8_t final, DecodedKeys& out) {
    // Private parameters and intermediates mark reports and modes, never keys.
    const bool plain = !d.parametersOverflowed && !privateParameters(d) && d.intermediateCount == 0;
    const int number = firstParameter(d, -1);
    enterStage(d, KeyDecoderStage::ground);
    if (!plain) return;
    switch (final) {
    case '~':
    case '^':
    case '@': // VT form; rxvt marks Ctrl by the final byte
        emitScan(out, tildeScanCode(number));
        return;
    case 'Z': emit(out, 0, scanBackTab); return;
    default:
        // A key by its letter comes alone or with 1 and modifiers (ESC [ 1 ; 5 A):
        // another number makes it a report, as the cursor position ESC [ 12 ; 40 R.
        if (number == -1 || number == 1) emitScan(out, letterScanCode(final));
    }
}

void finishSingleShift(KeyDecoder& d, std::uint8_t final, DecodedKeys& out) {
    const bool plain = d.intermediateCount == 0;
    enterStage(d, KeyDecoderStage::ground);
    if (!plain) return;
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

bool fitsNoSequence(const KeyDecoder& d, std::uint8_t byte) {
    return byte >= del || (byte >= 0x30 && byte < 0x40 && d.intermediateCount > 0);
}

void decodeSequenceByte(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    const bool csi = d.stage == KeyDecoderStage::controlSequence;
    if (byte == 27) {
        settleSequence(d, out);
        return enterStage(d, KeyDecoderStage::escape);
    }
    if (byte == ctrlC) {
        enterStage(d, KeyDecoderStage::ground);
        out.breakPressed = true;
        return;
    }
    if (byte < 0x20) return decodeGround(d, byte, out); // controls act inside sequences
    if (fitsNoSequence(d, byte)) {
        settleSequence(d, out);
        return decodeGround(d, byte, out);
    }
    if (csi && bareSequence(d)) {
        if (byte == '[') return enterStage(d, KeyDecoderStage::linuxFunction);
        if (byte == 'M') { // an X10 mouse report: three raw bytes follow
            enterStage(d, KeyDecoderStage::mouseReport);
            d.bytesToSkip = 3;
            return;
        }
    }
    if (byte < 0x30) return keepIntermediate(d, byte);
    if (byte < 0x40) return keepParameter(d, byte);
    if (csi)
        finishControlSequence(d, byte, out);
    else
        finishSingleShift(d, byte, out);
}

// The Linux console's F1-F5: ESC [ [ and a letter, outside the grammar, by which
// ESC [ [ would already be complete.
void decodeLinuxFunction(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    enterStage(d, KeyDecoderStage::ground);
    if (byte >= 'A' && byte <= 'E')
        emit(out, 0, static_cast<std::uint8_t>(scanF1 + byte - 'A'));
    else if (byte < 0x20 || byte >= del) // a control, DEL or a character: itself
        decodeGround(d, byte, out);
}

void decodeMouseReport(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    // Its bytes are 32 and up (up to 255): a control byte means the report broke off,
    // and it counts afresh (an ESC begins the next key instead of being swallowed).
    if (byte < 0x20) {
        enterStage(d, KeyDecoderStage::ground);
        decodeGround(d, byte, out);
    } else if (--d.bytesToSkip == 0) {
        enterStage(d, KeyDecoderStage::ground);
    }
}

// ---- The terminal's strings: OSC, DCS, APC, PM and SOS ---------------------------
//
// ESC ] P _ ^ or X begins one, and it is swallowed up to BEL or ST (ESC \), over as
// many reads as it takes. Every byte inside is swallowed, UTF-8 and controls alike (a
// title must never type Enter), but for the ways out: CAN and SUB cancel it, Ctrl-C is
// the break, and any ESC ends it (ESC \ is its terminator, ESC and another byte begin
// a new sequence), so the Esc key frees a player whose Alt+X was read as the start of
// a string. A terminal sends its reports in one burst, so a string also ends, given up,
// when the terminal falls silent inside it (decodeKeyTimeout) or when it runs past
// stringLengthCap, far above any report: an ESC ] typed by hand, or a report cut off,
// never eats the keys typed after it. The 8-bit C1 forms (0x9D, 0x90 and the like) are
// not read: the program never asks for them, and in UTF-8 those bytes are continuation
// bytes.

constexpr std::uint16_t stringLengthCap = 4096;

void decodeStringByte(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    if (d.stage == KeyDecoderStage::stringStart) d.stringLength = 0;
    if (d.stringLength == stringLengthCap) { // given up: the byte is typed input
        enterStage(d, KeyDecoderStage::ground);
        return decodeGround(d, byte, out);
    }
    ++d.stringLength;
    d.stage = KeyDecoderStage::controlString;
    switch (byte) {
    case 27: d.stage = KeyDecoderStage::stringEscape; return;
    case ctrlC: out.breakPressed = true; [[fallthrough]];
    case bell:
    case cancel:
    case substitute: enterStage(d, KeyDecoderStage::ground); return;
    default: return; // swallowed
    }
}

// Before a backslash the ESC was the first half of ST. Before any other byte it
// begins the next sequence, though never as an Esc key of its own.
void decodeStringEscape(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    const bool terminator = byte == '\\';
    enterStage(d, terminator ? KeyDecoderStage::ground : KeyDecoderStage::escape);
    if (!terminator && byte != 27) decodeEscape(d, byte, out);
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
    case KeyDecoderStage::linuxFunction: decodeLinuxFunction(d, byte, out); break;
    case KeyDecoderStage::mouseReport: decodeMouseReport(d, byte, out); break;
    case KeyDecoderStage::stringStart:
    case KeyDecoderStage::controlString: decodeStringByte(d, byte, out); break;
    case KeyDecoderStage::stringEscape: decodeStringEscape(d, byte, out); break;
    case KeyDecoderStage::utf8: decodeUtf8Continuation(d, byte, out); break;
    }
    return out;
}

bool keyDecoderAwaitsMore(const KeyDecoder& d) {
    switch (d.stage) {
    case KeyDecoderStage::escape:
    case KeyDecoderStage::controlSequence:
    case KeyDecoderStage::linuxFunction:
    case KeyDecoderStage::singleShift:
    case KeyDecoderStage::mouseReport:
    case KeyDecoderStage::stringStart:
    case KeyDecoderStage::controlString:
    case KeyDecoderStage::stringEscape: return true;
    // A UTF-8 character may be split anywhere: it waits for its end as long as it takes.
    case KeyDecoderStage::ground:
    case KeyDecoderStage::utf8: return false;
    }
    return false;
}

DecodedKeys decodeKeyTimeout(KeyDecoder& d) {
    DecodedKeys out;
    switch (d.stage) {
    case KeyDecoderStage::escape: emit(out, escapeKey); break;
    case KeyDecoderStage::controlSequence:
    case KeyDecoderStage::singleShift: settleSequence(d, out); break;
    // A string's introducer alone was typed: ESC ] is Alt+], ESC _ is Esc and "_".
    case KeyDecoderStage::stringStart: escapeThen(d, d.introducer, out); break;
    case KeyDecoderStage::linuxFunction:
    case KeyDecoderStage::mouseReport: break;   // dropped unfinished
    case KeyDecoderStage::stringEscape: break;  // the ESC ended its string
    case KeyDecoderStage::controlString: break; // broken off: given up, nothing typed
    case KeyDecoderStage::ground:
    case KeyDecoderStage::utf8: return out; // nothing to settle
    }
    enterStage(d, KeyDecoderStage::ground);
    return out;
}
