// Escaping, widths and CSV cells for the teacher's views.
#include "class/views/text.h"

#include <cwchar>

namespace vclass {
namespace {

// The length of the UTF-8 sequence at `at` and its code point, or 0 when it is not one.
int decode(std::string_view text, std::size_t at, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    // The leading bits of the first byte give the length: 110 for two bytes, 1110 for three, 11110
    // for four. A continuation byte, 10, fits none of them and gives 0.
    int length = first < 0x80         ? 1
                 : (first >> 5) == 6  ? 2
                 : (first >> 4) == 14 ? 3
                 : (first >> 3) == 30 ? 4
                                      : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // Keeps the payload bits of the first byte: the mask is 0x1f, 0x0f or 0x07 for lengths 2, 3
    // and 4. For the bytes c3 a9, c3 leaves 3, and 3 << 6 with the 0x29 of a9 gives 0xe9.
    point = length == 1 ? first : first & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        point = (point << 6) | (byte(at + i) & 0x3f);
    }
    // The smallest point that needs each length, indexed by length. It refuses overlong forms: c0
    // af would decode to 0x2f, which fits in one byte. Surrogates and points above 0x10ffff are
    // refused as well.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return 0;
    return length;
}

std::string hexEscape(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const int length = decode(text, at, point);
        if (length == 0) {
            // Only one byte is given up, so decoding resumes at the very next one and a good
            // character after a bad byte is kept.
            out += hexEscape(text.substr(at, 1));
            ++at;
            continue;
        }
        const bool control = point < 0x20 || (point >= 0x7f && point < 0xa0);
        // Doubled so that a typed \x1b, four plain characters, can be told from an escape made
        // here.
        if (point == '\\')
            out += "\\\\";
        else if (control)
            out += hexEscape(text.substr(at, length));
        else
            out += text.substr(at, length);
        at += length;
    }
    return out;
}

int displayWidth(std::string_view text) {
    int width = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const int length = decode(text, at, point);
        if (length == 0) {
            ++width;
            ++at;
            continue;
        }
        // Depends on the process's locale: typically 2 for wide East Asian characters, 0 for
        // combining marks and -1 for what it cannot print.
        const int columns = wcwidth(static_cast<wchar_t>(point));
        width += columns < 0 ? 1 : columns; // unknown to the locale: one column
        at += length;
    }
    return width;
}

std::string padded(std::string_view text, int columns, bool right) {
    std::string kept;
    int width = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        int length = decode(text, at, point);
        if (length == 0) length = 1;
        const int columnsHere = displayWidth(text.substr(at, length));
        // Stops before a character that would only half fit: two characters of width 2 cut to 3
        // columns leave the first, and one space fills the rest. A combining mark has width 0 and
        // still joins a full cell.
        if (width + columnsHere > columns) break;
        kept += text.substr(at, length);
        width += columnsHere;
        at += length;
    }
    const std::string fill(columns - width, ' ');
    return right ? fill + kept : kept + fill;
}

std::string csvCell(std::string_view text) {
    std::string out;
    appendCsvCell(out, text);
    return out;
}

namespace {
// The characters that make a cell quoted, all below 64.
struct QuotedCharacters {
    // Indexed without a check, so a caller must first make sure that the byte is below 64, as
    // appendCsvCell does.
    bool table[64] = {};
    constexpr QuotedCharacters() { table[','] = table['"'] = table['\r'] = table['\n'] = true; }
    bool operator[](unsigned char c) const { return table[c]; }
};
constexpr QuotedCharacters special;
} // namespace

void appendCsvCell(std::string& out, std::string_view text) {
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    // A formula is quoted whatever else it holds, which also spares the search below.
    bool quote = formula;
    for (std::size_t i = 0; i < text.size() && !quote; ++i)
        quote = static_cast<unsigned char>(text[i]) < 64 &&
                special[static_cast<unsigned char>(text[i])];
    if (!quote) {
        out += text;
        return;
    }
    // The apostrophe goes inside the quotes, and quotes in the text are doubled: =A1 becomes
    // "'=A1" and a"b becomes "a""b".
    out += formula ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string times(int count) {
    if (count == 1) return "once";
    if (count == 2) return "twice";
    return std::to_string(count) + " times";
}

std::string percent(int right, int wrong) {
    // Keeps a pupil without answers from dividing by zero.
    if (right + wrong == 0) return "-";
    return std::to_string(right * 100 / (right + wrong)) + "%"; // 99.5% is not all right
}

} // namespace vclass
