// The key decoder on one table: terminal input, in bursts with a silence after
// each, against the PC keys and the break it must give.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Key {
    int character;
    int scanCode;
};

Key scan(int code) {
    return Key{0, code};
}
Key ch(int character) {
    return Key{character, 0};
}

std::string describe(const std::vector<Key>& keys) {
    std::string text;
    for (const Key& k : keys)
        text += "{" + std::to_string(k.character) + "," + std::to_string(k.scanCode) + "} ";
    return text.empty() ? "(none)" : text;
}

// Latin-1 input for the 8-bit case: é is 0xE9 there.
std::uint8_t latin1Table[128];

struct Case {
    const char* name;
    std::vector<std::string> bursts; // the terminal falls silent after each
    std::vector<Key> expected;
    bool breakPressed = false;
    const std::uint8_t* eightBit = nullptr;
};

TEST(KeyDecoderTest, DecodesTerminalInputIntoPcKeys) {
    latin1Table[0xE9 - 128] = 130;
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
        {"broken character is dropped",
         {"\xc3"
          "a",
          "\xa9"
          "b"},
         {ch('a'), ch('b')}},
        {"8-bit locale through its table",
         {"\xe9"
          "a\xff"},
         {ch(130), ch('a')},
         false,
         latin1Table},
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
        {"unknown sequences", {"\x1b[99~\x1b[?1;2c\x1b[E\x1b[2;5u"}, {}},
        {"overlong sequence", {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13~k"}, {ch('k')}},
        {"sequence cut off by the silence", {"\x1b[1;", "5A"}, {ch('5'), ch('A')}},
        {"control byte inside a sequence acts", {"\x1b[1\r~"}, {ch(13), scan(71)}},
        {"esc restarts a sequence", {"\x1b[1\x1b[B"}, {scan(80)}},
        // The break
        {"ctrl-c",
         {"ab\x03"
          "c"},
         {ch('a'), ch('b'), ch('c')},
         true},
        {"ctrl-c inside a sequence", {"\x1b[1\x03"}, {}, true},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder;
        decoder.eightBitToCp437 = c.eightBit;
        std::vector<Key> keys;
        bool breakPressed = false;
        auto collect = [&](const DecodedKeys& out) {
            for (int i = 0; i < out.count; ++i)
                keys.push_back(Key{out.keys[i].character, out.keys[i].scanCode});
            breakPressed = breakPressed || out.breakPressed;
        };
        for (const std::string& burst : c.bursts) {
            for (unsigned char byte : burst)
                collect(decodeKeyByte(decoder, byte));
            if (keyDecoderAwaitsMore(decoder)) collect(decodeKeyTimeout(decoder));
        }
        EXPECT_EQ(describe(keys), describe(c.expected)) << c.name;
        EXPECT_EQ(breakPressed, c.breakPressed) << c.name;
        EXPECT_FALSE(keyDecoderAwaitsMore(decoder)) << c.name;
    }
}

} // namespace
