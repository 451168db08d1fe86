// The messages' JSON: each string escaped as RFC 8259 asks, the typed texts turned from
// code page 437 into UTF-8 through the console's own glyph table, every write bounded.
#include "record/message.h"

#include "console/cp437.h"

namespace {

// Appends to a fixed buffer; what does not fit is cut off (nothing written here comes
// near the capacity, so a cut never happens with the game's own texts).
struct Writer {
    char* bytes;
    int capacity;
    // Never exceeds capacity, so it is both the next free index and the byte count handed back to
    // the caller.
    int length = 0;

    void put(char c) {
        if (length < capacity) bytes[length++] = c;
    }
    void put(const char* text) {
        while (*text != '\0')
            put(*text++);
    }
    void putNumber(std::uint64_t value) {
        // Twenty digits hold the largest 64-bit value, 18446744073709551615.
        char digits[20];
        int count = 0;
        // Digits come out lowest first and are written back in reverse: 305 is stored as 5, 0, 3.
        // Testing after the first pass lets 0 produce one digit.
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            put(digits[--count]);
    }
    // The lead byte tells the sequence's length and each later byte carries six bits: U+00E9
    // becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29.
    void putUtf8(char32_t c) {
        if (c < 0x80) {
            put(char(c));
        } else if (c < 0x800) {
            put(char(0xC0 | (c >> 6)));
            put(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            put(char(0xE0 | (c >> 12)));
            put(char(0x80 | ((c >> 6) & 0x3F)));
            put(char(0x80 | (c & 0x3F)));
        } else {
            put(char(0xF0 | (c >> 18)));
            put(char(0x80 | ((c >> 12) & 0x3F)));
            put(char(0x80 | ((c >> 6) & 0x3F)));
            put(char(0x80 | (c & 0x3F)));
        }
    }
    // One character of a JSON string. DEL and the line and paragraph separators are
    // escaped too: legal in JSON, but trouble for whatever shows the text later.
    void putEscaped(char32_t c) {
        if (c == U'"' || c == U'\\') {
            put('\\');
            put(char(c));
        } else if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
            constexpr char hex[] = "0123456789abcdef";
            put("\\u");
            // Every character that gets here is below 0x10000, so four hex digits are enough,
            // highest first: 0x1F gives 001f.
            for (int shift = 12; shift >= 0; shift -= 4)
                put(hex[(c >> shift) & 0xF]);
        } else {
            putUtf8(c);
        }
    }
    // The leading comma relies on a member already standing in the object; writeRecordMessage
    // opens with "v" for that reason. Keys are written unescaped, so they must be plain literals.
    void putKey(const char* key) {
        put(",\"");
        put(key);
        put("\":");
    }
    void putString(const char* key, const char* ascii) {
        putKey(key);
        put('"');
        // Going through the unsigned byte keeps a negative char from widening into a huge code
        // point.
        while (*ascii != '\0')
            putEscaped(char32_t(std::uint8_t(*ascii++)));
        put('"');
    }
    void putString(const char* key, const Text40& text) {
        putKey(key);
        put('"');
        // The stored bytes are code page 437, so each is looked up as an index before escaping;
        // one byte may grow to several in the output.
        for (int i = 0; i < text.length; ++i)
            putEscaped(cp437Glyphs[text.chars[i]]);
        put('"');
    }
    void putBool(const char* key, bool value) {
        putKey(key);
        put(value ? "true" : "false");
    }
    void putNumber(const char* key, std::uint64_t value) {
        putKey(key);
        putNumber(value);
    }
};

const char* typeName(RecordType type) {
    switch (type) {
    case RecordType::hello: return "hello";
    case RecordType::start: return "start";
    case RecordType::answer: return "answer";
    case RecordType::contest: return "contest";
    case RecordType::end: return "end";
    }
    return "";
}

// The four blanks JSON allows between tokens.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

int writeRecordMessage(const RecordMessage& m, char (&out)[recordPacketCapacity]) {
    Writer w{out, recordPacketCapacity};
    w.put("{\"v\":1");
    w.putString("type", typeName(m.type));
    w.putString("game", m.game);
    if (m.type != RecordType::hello) {
        w.putNumber("seq", m.seq);
        w.putNumber("at", m.atMs);
    }
    switch (m.type) {
    case RecordType::hello: break;
    case RecordType::start:
        w.putString("name", m.typed);
        w.putString("from", m.from);
        break;
    case RecordType::answer:
        w.putString("state", m.state);
        w.putString("opponent", m.opponent);
        w.putString("answer", m.typed);
        w.putBool("right", m.right);
        w.putNumber("ms", m.ms);
        w.putNumber("level", m.level);
        w.putBool("contest", m.contest);
        break;
    case RecordType::contest: w.putBool("won", m.won); break;
    case RecordType::end: w.putString("how", m.won ? "won" : "break"); break;
    }
    w.put('}');
    return w.length;
}

void formatGameId(const std::uint8_t (&bits)[16], char (&id)[gameIdSize]) {
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // High half first, so 0xA7 gives "a7"; sixteen bytes fill places 0 to 31 and leave 32 for
        // the NUL.
        id[2 * i] = hex[bits[i] >> 4];
        id[2 * i + 1] = hex[bits[i] & 0xF];
    }
    id[32] = '\0';
}

void originOfSshConnection(const char* value, char (&from)[originSize]) {
    // Set before any check, so every early return leaves an empty string.
    from[0] = '\0';
    if (value == nullptr) return;
    int length = 0;
    while (value[length] != '\0' && value[length] != ' ') {
        const auto c = std::uint8_t(value[length]);
        // A word of 47 characters passes; a 48th refuses the whole address, since a shortened one
        // would name another host.
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\' || length == originSize - 1) return;
        ++length;
    }
    for (int i = 0; i < length; ++i)
        from[i] = value[i];
    from[length] = '\0';
}

bool readAck(const char* bytes, int length, std::uint32_t& seq) {
    int i = 0;
    const auto skipSpaces = [&] {
        while (i < length && isSpace(bytes[i]))
            ++i;
    };
    // On a mismatch the position may already have moved, so callers must give up rather than try
    // another token from there.
    const auto take = [&](const char* text) {
        for (; *text != '\0'; ++text, ++i)
            if (i >= length || bytes[i] != *text) return false;
        return true;
    };
    skipSpaces();
    if (!take("{")) return false;
    skipSpaces();
    if (!take("\"ack\"")) return false;
    skipSpaces();
    if (!take(":")) return false;
    skipSpaces();
    std::uint64_t value = 0;
    const int firstDigit = i;
    while (i < length && bytes[i] >= '0' && bytes[i] <= '9') {
        value = value * 10 + std::uint64_t(bytes[i] - '0');
        // Checked after each digit, so the value is at most 4294967295 before the next
        // multiplication and cannot overflow 64 bits. 4294967295 is accepted, 4294967296 refused.
        if (value > 0xFFFFFFFFu) return false;
        ++i;
    }
    // No digit was read, as with a minus sign or a quoted number.
    if (i == firstDigit) return false;
    skipSpaces();
    if (!take("}")) return false;
    skipSpaces();
    // Anything after the closing brace except blanks refuses the whole reply.
    if (i != length) return false;
    // Assigned only after every check has passed, which keeps the caller's value intact on
    // failure.
    seq = std::uint32_t(value);
    return true;
}
