// The class record's messages as the socket carries them: each kind of message, the
// escaping of hostile and code page texts, the game id, the SSH client's address and the ack.
#include "record/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The literal is 32 hex digits and a closing NUL, so gameIdSize must be at least 33 for this to
// compile.
const char someGame[gameIdSize] = "00112233445566778899aabbccddeeff";

// The fields the kinds share. The braces leave the rest at their defaults, and the cases "contest
// lost" and "end by a break" rely on won being false that way.
RecordMessage messageOf(RecordType type) {
    RecordMessage m{};
    m.type = type;
    // Copies the whole array, the closing NUL with it.
    std::copy(someGame, someGame + gameIdSize, m.game);
    m.seq = 7;
    // Too large for 32 bits, so a writer that narrowed the time would fail the comparison.
    m.atMs = 1798246800123;
    return m;
}

// State, opponent, ms and level are repeated as text in answerHead and answerTail; change both
// sides together.
RecordMessage answerOf(const char* typed, bool right = false) {
    RecordMessage m = messageOf(RecordType::answer);
    m.state = Text40("Wyoming");
    m.opponent = Text40("Yipping Yoda");
    m.typed = Text40(typed);
    m.right = right;
    m.ms = 4210;
    m.level = 6;
    return m;
}

// The name travels in typed, the field that holds the text of an answer; only the JSON calls it
// "name".
RecordMessage startOf(const char* name, const char* from) {
    RecordMessage m = messageOf(RecordType::start);
    m.seq = 1;
    m.typed = Text40(name);
    // At most originSize - 1 bytes are copied, so the last byte keeps the zero it got in messageOf
    // and the text stays terminated.
    std::strncpy(m.from, from, originSize - 1);
    return m;
}

// The string is built from the returned length and not up to a NUL, so a zero byte in the output
// would stay in it and fail the comparison.
std::string written(const RecordMessage& m) {
    char bytes[recordPacketCapacity];
    return std::string(bytes, std::size_t(writeRecordMessage(m, bytes)));
}

// The pieces split inside the quotes: head ends with the quote that opens the type and game begins
// with the one that closes it. So head + "end" + game gives {"v":1,"type":"end","game":"0011...",
// with the object still open.
const std::string head = R"({"v":1,"type":")";
const std::string game = R"(","game":"00112233445566778899aabbccddeeff")";
// Matches seq and atMs from messageOf. The start cases spell this part out, as startOf sets seq to
// 1.
const std::string seqAt = R"(,"seq":7,"at":1798246800123)";
// Built from head, game and seqAt while the program starts, so it must stay below them: globals of
// one file are initialised in the order they are written. It ends inside the answer's open quote.
const std::string answerHead =
    head + "answer" + game + seqAt + R"(,"state":"Wyoming","opponent":"Yipping Yoda","answer":")";
// Closes the answer's quote and has right as false, so it suits only answers built with answerOf's
// default.
const std::string answerTail = R"(","right":false,"ms":4210,"level":6,"contest":false})";

// Each case compares the whole text, so the order of the fields and the absence of blanks between
// them are checked as well as the values.
TEST(RecordMessage, EachKindAndEveryTypedTextAsJson) {
    RecordMessage contestWon = messageOf(RecordType::contest);
    contestWon.won = true;
    RecordMessage contestAnswer = answerOf("Cheyenne", true);
    contestAnswer.opponent = Text40("THUNDERGRUMBLES");
    contestAnswer.contest = true;
    contestAnswer.level = 50;
    RecordMessage wonEnd = messageOf(RecordType::end);
    wonEnd.won = true;
    const struct Case {
        const char* what;
        RecordMessage message;
        std::string json;
    } cases[] = {
        {"hello", messageOf(RecordType::hello), head + "hello" + game + "}"},
        {"start", startOf("Ann Lee", "192.0.2.7"),
         head + "start" + game +
             R"(,"seq":1,"at":1798246800123,"name":"Ann Lee","from":"192.0.2.7"})"},
        {"start without SSH", startOf("", ""),
         head + "start" + game + R"(,"seq":1,"at":1798246800123,"name":"","from":""})"},
        {"answer", answerOf("Cheyenne", true),
         answerHead + R"(Cheyenne","right":true,"ms":4210,"level":6,"contest":false})"},
        {"contest answer", contestAnswer,
         head + "answer" + game + seqAt +
             R"(,"state":"Wyoming","opponent":"THUNDERGRUMBLES","answer":"Cheyenne","right":true,"ms":4210,"level":50,"contest":true})"},
        {"contest lost", messageOf(RecordType::contest),
         head + "contest" + game + seqAt + R"(,"won":false})"},
        {"contest won", contestWon, head + "contest" + game + seqAt + R"(,"won":true})"},
        {"end won", wonEnd, head + "end" + game + seqAt + R"(,"how":"won"})"},
        {"end by a break", messageOf(RecordType::end),
         head + "end" + game + seqAt + R"(,"how":"break"})"},
        // Hostile texts go through as typed; only JSON's own quote and backslash are escaped.
        {"SQL", answerOf("Robert'); DROP TABLE games;--"),
         answerHead + "Robert'); DROP TABLE games;--" + answerTail},
        {"formula", answerOf("=HYPERLINK(\"http://x\",\"y\")"),
         answerHead + R"(=HYPERLINK(\"http://x\",\"y\"))" + answerTail},
        {"backslash", answerOf("C:\\games\\"), answerHead + R"(C:\\games\\)" + answerTail},
        // The code page's bytes as the screen shows them, in UTF-8: shade, accents, pound,
        // half, and the PC's symbols for control bytes (a smiling face, an arrow, a house).
        {"code page", answerOf("\xB0 \x82 \x9C \xAB"), answerHead + "░ é £ ½" + answerTail},
        {"control bytes", answerOf("\x01\x1B\x7F"), answerHead + "☺←⌂" + answerTail},
        {"name in the code page", startOf("Ren\x82\x01", ""),
         head + "start" + game + R"(,"seq":1,"at":1798246800123,"name":"René☺","from":""})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.message), c.json) << c.what;

    // The byte 0 shows as a blank: no NUL reaches the server.
    RecordMessage zero = answerOf("");
    // A C string cannot carry a zero byte, so the length is raised by hand. This counts on the
    // bytes behind an empty text being zero.
    zero.typed.length = 2;
    EXPECT_EQ(written(zero), answerHead + "  " + answerTail);
}

// Fills the text to its capacity with quotes, which take two bytes each once escaped, and sets the
// numbers to their largest values.
TEST(RecordMessage, TheLongestAnswerFitsAPacketWithRoomToSpare) {
    RecordMessage m = answerOf("");
    m.typed.length = Text40::capacity;
    for (std::uint8_t& byte : m.typed.chars)
        byte = '"';
    // All bits set: 10 digits here and 20 for the time below. A signed conversion on the way would
    // print -1.
    m.seq = 0xFFFFFFFFu;
    m.atMs = ~std::uint64_t(0);
    m.ms = 0xFFFFFFFFu;
    const std::string json = written(m);
    EXPECT_LT(json.size(), 512u);
    // The closing brace shows that the message was not cut off at the end.
    EXPECT_EQ(json.back(), '}');
    EXPECT_NE(json.find(R"("seq":4294967295,"at":18446744073709551615)"), std::string::npos);
}

// The bytes below 0x10 check that a leading zero is kept (0x01 gives "01"), and 0xAB that the high
// half comes first ("ab").
TEST(RecordMessage, GameIdIsLowercaseHex) {
    const std::uint8_t bits[16] = {0x00, 0x01, 0x0A, 0xAB, 0xCD, 0xEF, 0xFF, 0x10,
                                   0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x9F};
    char id[gameIdSize];
    formatGameId(bits, id);
    // The array starts uninitialised and is read up to its NUL, so formatGameId has to write the
    // terminator too.
    EXPECT_EQ(std::string(id), "00010aabcdefff10203040506070809f");
}

// The field ends at the first blank. The two long cases stand on either side of the size limit: 47
// characters come through whole, which takes 48 bytes with the NUL, while 49 give an empty text
// and not a shortened address.
TEST(RecordMessage, OriginIsTheFirstFieldOfSshConnection) {
    const struct Case {
        const char* value;
        const char* from;
    } cases[] = {
        {"192.0.2.7 51234 192.0.2.1 22", "192.0.2.7"},
        {"2001:db8::7 51234 2001:db8::1 22", "2001:db8::7"},
        {"fe80::1%eth0 1 fe80::2%eth0 22", "fe80::1%eth0"},
        {"192.0.2.7", "192.0.2.7"},
        {nullptr, ""},
        {"", ""},
        {" 51234 192.0.2.1 22", ""},
        // Not an address: nothing rather than a part of it.
        {"a\"b 1 2 3", ""},
        {"a\\b 1 2 3", ""},
        {"a\tb 1 2 3", ""},
        {"caf\xC3\xA9 1 2 3", ""},
        {"0123456789012345678901234567890123456789012345678 1 2 3", ""},
        {"01234567890123456789012345678901234567890123456 1 2 3",
         "01234567890123456789012345678901234567890123456"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the cases that expect an empty text fail if the function returns
        // without writing one.
        char from[originSize] = "junk";
        originOfSshConnection(c.value, from);
        EXPECT_STREQ(from, c.from) << (c.value ? c.value : "(unset)");
    }
}

// The whole packet has to be one object with one unsigned 32-bit number: 4294967295 is read, one
// more is refused. The last case gives its length, 10, because the text is 9 characters and the
// NUL after it must count as a stray byte.
TEST(RecordMessage, AckIsReadStrictly) {
    const struct Case {
        std::string bytes;
        bool read;
        std::uint32_t seq;
    } cases[] = {
        {R"({"ack":0})", true, 0},
        {R"({"ack":12})", true, 12},
        {R"( { "ack" : 12 } )", true, 12},
        {"{\"ack\":4294967295}\n", true, 4294967295u},
        {R"({"ack":4294967296})", false, 99},
        {R"({"ack":-1})", false, 99},
        {R"({"ack":1.5})", false, 99},
        {R"({"ack":})", false, 99},
        {R"({"ack":"3"})", false, 99},
        {R"({"ack":3,"x":1})", false, 99},
        {R"({"ack":3}{"ack":4})", false, 99},
        {R"({"nack":3})", false, 99},
        {R"({"ack":3)", false, 99},
        {"", false, 99},
        {std::string("{\"ack\":3}\0", 10), false, 99},
    };
    for (const Case& c : cases) {
        // A value no accepted case contains. Refused packets must leave it as it is, which is why
        // their rows expect 99.
        std::uint32_t seq = 99;
        EXPECT_EQ(readAck(c.bytes.data(), int(c.bytes.size()), seq), c.read) << c.bytes;
        EXPECT_EQ(seq, c.seq) << c.bytes;
    }
}

} // namespace
