// The key decoder on one table: terminal input, in bursts with a silence after
// each, against the PC keys and the break it must give.
#include "terminal/key_decoder.h"

#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs terminal bytes through the key decoder and compares what comes out with the PC keys
// expected. A table row's bursts go to decode, which feeds one decoder byte by byte, reports a
// silence after a burst if the decoder still waits, and gathers keys and flags into one result.
// Both key lists are then turned into text by describe and compared. Two further tests build their
// own input with utf8 and send it down the same path, one over the Latin-1 supplement and one over
// the code page 437 glyphs. Each decode starts with a fresh decoder, so no input can disturb the
// next.
struct Key {
    int character;
    int scanCode;
};

// Character 0 marks a key known by its scan code alone: scan(72) is {0,72}, which the table
// expects for ESC [ A.
Key scan(int code) {
    return Key{0, code};
}
// The scan code stays 0, and describe prints both numbers, so a decoder that also filled in a scan
// code for a typed character would fail the comparison.
Key ch(int character) {
    return Key{character, 0};
}

// Comparing text spares Key an equality operator and makes a failure show both lists in full. "Ab"
// becomes "{65,0} {98,0} ", and an empty list becomes "(none)", so that a missing key is visible
// in the message.
std::string describe(const std::vector<Key>& keys) {
    std::string text;
    for (const Key& k : keys)
        text += "{" + std::to_string(k.character) + "," + std::to_string(k.scanCode) + "} ";
    return text.empty() ? "(none)" : text;
}

// The device's table for an ISO-8859-1 locale, where every byte is the code point
// of the same number.
const std::uint8_t* latin1Table() {
    // Static storage lets the returned pointer outlive the call, as the rows and the decoder keep
    // it. A later call writes the same values again.
    static std::uint8_t table[128];
    // The table covers the upper half only, so byte 0xE9 (233) lies at index 105, where é is
    // stored as 130.
    for (int byte = 128; byte < 256; ++byte) {
        const int cp437 = cp437FromUnicode(static_cast<char32_t>(byte));
        // A result of zero or less is stored as 0. The cast alone would turn -1 into 255, which is
        // a key of its own here: the 8-bit row expects it for byte 0xA0.
        table[byte - 128] = static_cast<std::uint8_t>(cp437 > 0 ? cp437 : 0);
    }
    return table;
}

// Encodes in one to three bytes. There is no four-byte form, so callers must stay below U+10000,
// as both tests that use it do.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        // The upper bits go behind the 110 prefix and the low six behind 10: U+00A3 gives C2 A3.
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Four, six and six bits: U+2551, the double vertical line, gives E2 95 91.
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Sums up a whole input, not one burst: the keys stay in order of arrival and a flag once raised
// stays raised. Only settled describes the end state.
struct Decoded {
    std::vector<Key> keys;
    bool breakPressed = false;
    bool repaintPressed = false;
    bool settled = true; // nothing held back at the end
};

// Feeds the bursts in, the terminal falling silent after each.
Decoded decode(const std::vector<std::string>& bursts, const std::uint8_t* eightBit = nullptr) {
    // One decoder serves all the bursts of a call, so a character or sequence split between two
    // bursts is carried over just as the decoder itself would carry it.
    KeyDecoder decoder;
    decoder.eightBitToCp437 = eightBit;
    Decoded result;
    // One byte can yield more than one key, so the whole of out.keys up to count is taken: in "ESC
    // CR" the Enter byte releases the held Esc as well, giving 27 and then 13.
    auto collect = [&](const DecodedKeys& out) {
        for (int i = 0; i < out.count; ++i)
            result.keys.push_back(Key{out.keys[i].character, out.keys[i].scanCode});
        // The flags are joined by "or", since the output for a later byte would otherwise wipe
        // them: in the ctrl-c row a plain c still follows the break.
        result.breakPressed = result.breakPressed || out.breakPressed;
        result.repaintPressed = result.repaintPressed || out.repaintPressed;
    };
    for (const std::string& burst : bursts) {
        // Reading as unsigned char keeps bytes such as 0xC3 in the range 128-255 even where plain
        // char is signed.
        for (unsigned char byte : burst)
            collect(decodeKeyByte(decoder, byte));
        // The silence is played by a call, not by waiting, so the test needs no clock. With the
        // bursts "ESC" and "a" the held Esc comes out as 27 before the a arrives; "ESC q" in one
        // burst has no silence between and becomes Alt-Q, scan code 16.
        if (keyDecoderAwaitsMore(decoder)) collect(decodeKeyTimeout(decoder));
    }
    // Asks for both signs of rest, so a decoder that no longer waits but is still in the middle of
    // a sequence counts as unsettled.
    result.settled = !keyDecoderAwaitsMore(decoder) && decoder.stage == KeyDecoderStage::ground;
    return result;
}

// Rows are filled by position, so the order of the fields matters and a row that sets a later one
// must spell out those before it, as the ctrl-l rows do with false and nullptr. The defaults serve
// the rows that expect neither break nor repaint.
struct Case {
    const char* name;
    std::vector<std::string> bursts; // the terminal falls silent after each
    std::vector<Key> expected;
    bool breakPressed = false;
    // Null leaves the decoder reading bytes from 128 up as UTF-8; a table makes each such byte a
    // character by itself.
    const std::uint8_t* eightBit = nullptr;
    bool repaintPressed = false;
};

// Each row gives its bursts and the full list of keys they must produce, so a key too many fails
// just as a missing one does. An empty list means the input must be swallowed whole.
TEST(KeyDecoderTest, DecodesTerminalInputIntoPcKeys) {
    // Literals are split after a hex escape where the next character is itself a hex digit: "\xc3"
    // "a" is two bytes, while "\xc3a" would be read as one escape. Ctrl-space needs std::string(1,
    // '\0'), as a string built from a plain literal ends at its first zero byte.
    const Case cases[] = {
        // Text and the control keys
        {"ascii text", {"Abc 1?"}, {ch('A'), ch('b'), ch('c'), ch(' '), ch('1'), ch('?')}},
        {"enter as LF and as CR", {"\n\n", "\r\r"}, {ch(13), ch(13), ch(13), ch(13)}},
        {"CR LF is one Enter, even across reads",
         {"a\r", "\nb\r\n"},
         {ch('a'), ch(13), ch('b'), ch(13)}},
        {"backspace as DEL and as BS", {"\x7f\b"}, {ch(8), ch(8)}},
        {"tab", {"\t"}, {ch(9)}},
        {"ctrl letters as themselves", {"\x01\x1a"}, {ch(1), ch(26)}},
        {"ctrl-space", {std::string(1, '\0')}, {scan(3)}},
        // UTF-8
        {"accented letters", {"é", "Ñ", "ü"}, {ch(130), ch(165), ch(129)}},
        {"box drawing and block", {"║█"}, {ch(186), ch(219)}},
        {"greek beta typed for sharp s", {"β"}, {ch(225)}},
        {"no code page form is ignored", {"x€y😀z"}, {ch('x'), ch('y'), ch('z')}},
        {"glyphs of control bytes are ignored", {"☺♥"}, {}},
        {"character split across reads", {"\xc3", "\xa9"}, {ch(130)}},
        {"overlong forms are no characters",
         {"\xe0\x81\x9b"
          "\xf0\x80\x80\xb0"
          "\xe0\x83\xa9"
          "x"},
         {ch('x')}},
        {"a stray continuation byte begins no character",
         {"\x82\x94\x80"
          "a"},
         {ch('a')}},
        {"broken character is dropped",
         {"\xc3"
          "a",
          "\xa9"
          "b"},
         {ch('a'), ch('b')}},
        {"8-bit locale through its table",
         {"\xe9\xa3\xbd\xbf\xff\xc4\xa0"
          "a"
          "\xa4\xbe\xa9\x85\x9b"},
         {ch(130), ch(156), ch(171), ch(168), ch(152), ch(142), ch(255), ch('a')},
         false,
         latin1Table()},
        // Esc and Alt
        {"lone esc after the silence", {"\x1b"}, {ch(27)}},
        {"esc esc", {"\x1b\x1b"}, {ch(27), ch(27)}},
        {"esc then a key later", {"\x1b", "a"}, {ch(27), ch('a')}},
        {"alt letters", {"\x1bq", "\x1bM", "\x1bz"}, {scan(16), scan(50), scan(44)}},
        {"alt digits and punctuation",
         {"\x1b"
          "1",
          "\x1b"
          "0",
          "\x1b="},
         {scan(120), scan(129), scan(131)}},
        {"esc then enter", {"\x1b\r"}, {ch(27), ch(13)}},
        {"alt-[ and alt-O alone", {"\x1b[", "\x1bO"}, {scan(26), scan(24)}},
        // Cursor and editing keys
        {"arrows CSI", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, {scan(72), scan(80), scan(75), scan(77)}},
        {"arrows SS3", {"\x1bOA\x1bOB\x1bOD\x1bOC"}, {scan(72), scan(80), scan(75), scan(77)}},
        {"home in its forms",
         {"\x1b[H\x1b[1~\x1b[7~\x1bOH"},
         {scan(71), scan(71), scan(71), scan(71)}},
        {"end in its forms",
         {"\x1b[F\x1b[4~\x1b[8~\x1bOF"},
         {scan(79), scan(79), scan(79), scan(79)}},
        {"ins del pgup pgdn",
         {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
         {scan(82), scan(83), scan(73), scan(81)}},
        {"modified keys as the plain key", {"\x1b[1;5A\x1b[3;2~"}, {scan(72), scan(83)}},
        {"rxvt modified keys",
         {"\x1b[a\x1bOd\x1b[3$\x1b[5^"},
         {scan(72), scan(75), scan(83), scan(73)}},
        {"shift-tab", {"\x1b[Z"}, {scan(15)}},
        // Function keys
        {"F1-F4 SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {scan(59), scan(60), scan(61), scan(62)}},
        {"F1-F5 vt",
         {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
         {scan(59), scan(60), scan(61), scan(62), scan(63)}},
        {"F6-F12",
         {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
         {scan(64), scan(65), scan(66), scan(67), scan(68), scan(133), scan(134)}},
        {"modified F1", {"\x1b[1;2P"}, {scan(59)}},
        {"linux console F1 F5", {"\x1b[[A\x1b[[E"}, {scan(59), scan(63)}},
        {"keypad in application mode",
         {"\x1bOp\x1bOy\x1bOM\x1bOk"},
         {ch('0'), ch('9'), ch(13), ch('+')}},
        // Swallowed whole
        {"bracketed paste keeps only the text", {"\x1b[200~hi\x1b[201~"}, {ch('h'), ch('i')}},
        {"focus events", {"\x1b[I\x1b[O"}, {}},
        {"sgr mouse", {"\x1b[<0;12;7M\x1b[<0;12;7m"}, {}},
        {"x10 mouse with raw bytes", {"\x1b[M !!x"}, {ch('x')}},
        {"x10 mouse broken off by the next key", {"\x1b[M \x1b[Ax"}, {scan(72), ch('x')}},
        {"x10 mouse broken off by a control byte", {"\x1b[M\rab"}, {ch(13), ch('a'), ch('b')}},
        {"unknown sequences", {"\x1b[99~\x1b[?1;2c\x1b[E\x1b[2;5u"}, {}},
        {"overlong sequence", {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13~k"}, {ch('k')}},
        {"sequence cut off by the silence", {"\x1b[1;", "5A"}, {ch('5'), ch('A')}},
        {"control byte inside a sequence acts", {"\x1b[1\r~"}, {ch(13), scan(71)}},
        {"esc restarts a sequence", {"\x1b[1\x1b[B"}, {scan(80)}},
        // The standard grammar: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final
        {"intermediates mark reports, not keys", {"\x1b[2;1$y\x1b[0 q\x1b[?1;2$yq"}, {ch('q')}},
        {"rxvt's ESC [ n $ ends by silence, the next key or a byte out of the grammar",
         {"\x1b[3$", "\x1b[2$\x1b[5$1", "\x1b[6$\x7f"},
         {scan(83), scan(82), scan(73), ch('1'), scan(81), ch(8)}},
        {"colon sub-parameters", {"\x1b[1;5:1A\x1b[3:2~\x1b[38:2:1:2:3m"}, {scan(72), scan(83)}},
        {"a cursor position report is no F3", {"\x1b[12;40R\x1b[1;5R"}, {scan(61)}},
        // DEL and the bytes 128-255 fit no sequence: it ends, and the byte is typed input
        {"DEL ends a sequence as Backspace",
         {"\x1b[1\x7f~", "\x1bO\x7f", "\x1b[[\x7f", "\x1b\x7f"},
         {ch(8), ch('~'), scan(24), ch(8), ch(8), ch(27), ch(8)}},
        {"a high byte ends a sequence and begins a character",
         {"\x1b[1;\xc3\xa9", "\x1b[\xc3\xa9", "\x1b[[\xc3\xa9", "\x1b\xc3\xa9"},
         {ch(130), scan(26), ch(130), ch(130), ch(27), ch(130)}},
        {"a high byte ends a sequence in an 8-bit locale",
         {"\x1b[2\xe9"},
         {ch(130)},
         false,
         latin1Table()},
        {"x10 mouse coordinates may be high bytes", {"\x1b[M\xe9\x7f\xa0x"}, {ch('x')}},
        // The terminal's strings: swallowed to BEL or ESC backslash
        {"title reports", {"\x1b]l title\x1b\\\x1b]0;title\x07x"}, {ch('x')}},
        {"DECRQSS answer", {"\x1bP1$r0m\x1b\\x"}, {ch('x')}},
        {"APC, PM and SOS strings", {"\x1b_a\x1b\\\x1b^b\x1b\\\x1bXc\x1b\\y"}, {ch('y')}},
        {"controls, DEL and UTF-8 inside a string are swallowed",
         {"\x1b]2;a\rb\n\t\x7f\x08\x1c\xc3\xa9\x9c\x1b\\z"},
         {ch('z')}},
        // (The reads of one burst come within the escape wait of each other.)
        {"a string over two reads inside the wait",
         {"\x1b]0;ti"
          "tle\x07q"},
         {ch('q')}},
        {"a string broken off by a silence is given up, what follows is typed",
         {"\x1b]" + std::string(300, 'a'), "gh", "\x1b]0;ti", "tle", "\x07q"},
         {ch('g'), ch('h'), ch('t'), ch('l'), ch('e'), ch(7), ch('q')}},
        {"a long string",
         {"\x1b]0;" + std::string(4000, 'a') +
          "\x07"
          "b"},
         {ch('b')}},
        {"a string past 4096 bytes is given up, what follows is typed",
         {"\x1bP" + std::string(4096, 'a') + "bc\x07"},
         {ch('b'), ch('c'), ch(7)}},
        {"CAN and SUB cancel a string",
         {"\x1bPab\x18"
          "c\x1b]x\x1a"
          "d"},
         {ch('c'), ch('d')}},
        {"ctrl-c inside a string",
         {"\x1b]ab\x03"
          "c"},
         {ch('c')},
         true},
        {"esc ends a string and begins the next key",
         {"\x1b]title\x1b[Ax\x1bPt\x1bq"},
         {scan(72), ch('x'), scan(16)}},
        {"the esc that ends a string is no key",
         {"\x1b]title\x1b", "x\x1b]t\x1b\x1b"},
         {ch('x'), ch(27)}},
        {"string introducers alone are Alt keys",
         {"\x1b]", "\x1bP", "\x1bX", "\x1b_", "\x1b^"},
         {scan(27), scan(25), scan(45), ch(27), ch('_'), ch(27), ch('^')}},
        // The break
        {"ctrl-c",
         {"ab\x03"
          "c"},
         {ch('a'), ch('b'), ch('c')},
         true},
        {"ctrl-c inside a sequence", {"\x1b[1\x03"}, {}, true},
        // The repaint: the device's own, never a key
        {"ctrl-l",
         {"a\x0c"
          "b"},
         {ch('a'), ch('b')},
         false,
         nullptr,
         true},
        {"ctrl-l after esc", {"\x1b\x0c"}, {ch(27)}, false, nullptr, true},
    };
    // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it; the
    // row's name tells them apart.
    for (const Case& c : cases) {
        const Decoded got = decode(c.bursts, c.eightBit);
        EXPECT_EQ(describe(got.keys), describe(c.expected)) << c.name;
        EXPECT_EQ(got.breakPressed, c.breakPressed) << c.name;
        EXPECT_EQ(got.repaintPressed, c.repaintPressed) << c.name;
        // Holds for every row, broken and cut-off input included: after the last silence nothing
        // may be left to swallow or alter the next key typed.
        EXPECT_TRUE(got.settled) << c.name;
    }
}

// Every character of U+0080-U+00BF, each behind the lead byte C2, against the code
// page 437 byte it types or none.
TEST(KeyDecoderTest, TypesTheLatin1SupplementInUtf8) {
    // Lists 18 of the 64 characters in the range. The other 46 must type nothing, among them the
    // control codes U+0080-U+009F.
    const struct {
        char32_t codePoint;
        int byte;
    } typable[] = {
        {U'\u00A0', 255}, {U'¡', 173}, {U'¢', 155}, {U'£', 156}, {U'¥', 157}, {U'ª', 166},
        {U'«', 174},      {U'¬', 170}, {U'°', 248}, {U'±', 241}, {U'²', 253}, {U'µ', 230},
        {U'·', 250},      {U'º', 167}, {U'»', 175}, {U'¼', 172}, {U'½', 171}, {U'¿', 168},
    };
    for (char32_t c = 0x80; c <= 0xBF; ++c) {
        // Stays empty for a character without an entry, which describe shows as "(none)";
        // otherwise it holds one key.
        std::vector<Key> expected;
        for (const auto& t : typable)
            if (t.codePoint == c) expected.push_back(ch(t.byte));
        const Decoded got = decode({utf8(c)});
        // The cast to unsigned has the code point streamed as a number, which std::hex then writes
        // as in U+a3.
        EXPECT_EQ(describe(got.keys), describe(expected)) << "U+" << std::hex << unsigned(c);
    }
}

// Both ways through the whole table: the glyph a byte shows, typed in UTF-8, is that
// byte again, 127's ⌂ too. The glyphs of 1-31 type nothing: a typed ♥ must never be
// byte 3 (the break), ◘ never 8 (Backspace), ♪ never 13 (Enter), ← never 27 (Esc).
TEST(KeyDecoderTest, EveryGlyphTypesItsOwnByte) {
    // Byte 0 is left out. From 32 up the byte must come back, and below that the list must be
    // empty.
    for (int byte = 1; byte < 256; ++byte) {
        // The table is indexed by byte, so 255 yields U+00A0, sent as C2 A0 and expected as 255
        // again, in agreement with the test above.
        const Decoded got = decode({utf8(cp437Glyphs[byte])});
        const std::vector<Key> expected =
            byte < 32 ? std::vector<Key>{} : std::vector<Key>{ch(byte)};
        EXPECT_EQ(describe(got.keys), describe(expected)) << "byte " << byte;
        // The break is a flag and not a key, so the comparison of the lists alone would miss it.
        EXPECT_FALSE(got.breakPressed) << "byte " << byte;
    }
}

} // namespace
