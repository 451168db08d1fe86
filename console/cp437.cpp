// The code page 437 tables: glyphs, the reverse lookup for typed characters,
// and the fallbacks for terminals that cannot show Unicode.
#include "console/cp437.h"

// Translates between code page 437 bytes and what a terminal can send or show. The glyph table is
// indexed by byte, so an entry's position is its meaning: inserting or removing one shifts every
// later glyph. cp437FromUnicode searches the same table backwards, so a changed glyph also changes
// which typed character gives that byte. The line-drawing switch and the ASCII strings are keyed
// by the same byte values and must be kept in step with the table by hand. Everything here is
// constant data or a pure lookup, so calls may come in any order.
const char32_t cp437Glyphs[256] = {
    // 0x00: the symbols the PC shows for control bytes
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 0x20: ASCII
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 0x80: accented letters and currency
    U'Ç',
    U'ü',
    U'é',
    U'â',
    U'ä',
    U'à',
    U'å',
    U'ç',
    U'ê',
    U'ë',
    U'è',
    U'ï',
    U'î',
    U'ì',
    U'Ä',
    U'Å',
    U'É',
    U'æ',
    U'Æ',
    U'ô',
    U'ö',
    U'ò',
    U'û',
    U'ù',
    U'ÿ',
    U'Ö',
    U'Ü',
    U'¢',
    U'£',
    U'¥',
    U'₧',
    U'ƒ',
    U'á',
    U'í',
    U'ó',
    U'ú',
    U'ñ',
    U'Ñ',
    U'ª',
    U'º',
    U'¿',
    U'⌐',
    U'¬',
    U'½',
    U'¼',
    U'¡',
    U'«',
    U'»',
    // 0xB0: shades, box drawing and blocks
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0: Greek letters and mathematics
    U'α',
    U'ß',
    U'Γ',
    U'π',
    U'Σ',
    U'σ',
    U'µ',
    U'τ',
    U'Φ',
    U'Θ',
    U'Ω',
    U'δ',
    U'∞',
    U'φ',
    U'ε',
    U'∩',
    U'≡',
    U'±',
    U'≥',
    U'≤',
    U'⌠',
    U'⌡',
    U'÷',
    U'≈',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'ⁿ',
    U'²',
    U'■',
    U'\u00A0',
};

namespace {

// Characters a keyboard may send for a glyph the table spells another way.
struct Alias {
    char32_t codePoint;
    std::uint8_t byte;
};
// Each entry leads to a byte whose own glyph looks alike: β gives 0xE1, which the table spells ß,
// and ∑ gives 0xE4, spelled Σ there.
constexpr Alias typedAliases[] = {
    {U'β', 0xE1}, {U'μ', 0xE6}, {U'Ω', 0xEA}, {U'∑', 0xE4}, {U'ϕ', 0xED}, {U'∈', 0xEE},
};

// Nearest ASCII for 0-31, then for 127-255; 32-126 are themselves.
constexpr char lowAscii[33] = " @@****.#o#*****><|!PS-|^v><L-^v";
// Entry 0 is byte 127 and each later row covers 16 bytes from 0x80 on. That makes 1 + 8 * 16 = 129
// characters plus the terminating NUL, hence 130.
constexpr char highAscii[130] = "^"
                                "CueaaaaceeeiiiAA"
                                "EaAooouuyOUcLYPf"
                                "aiounNao?--//!<>"
                                "###|++++++|+++++"
                                "++++-+++++++++=+"
                                "+++++++++++#####"
                                "aBGpSsutFOOd8fen"
                                "=+><()/~o..vn2# ";

} // namespace

// Tries ASCII, then the glyph table, then the aliases. The result is int so that -1 stays distinct
// from bytes up to 255; the key decoder drops a character that gives a negative result.
int cp437FromUnicode(char32_t codePoint) {
    if (codePoint >= 32 && codePoint <= 126) return static_cast<int>(codePoint);
    // Starting at 127 leaves out the glyphs of bytes 0 to 31, so a typed § gives -1 rather than
    // control byte 21.
    for (int byte = 127; byte < 256; ++byte)
        if (cp437Glyphs[byte] == codePoint) return byte;
    // Reached only when no glyph matched exactly, so an alias cannot override a table entry.
    for (const Alias& alias : typedAliases)
        if (alias.codePoint == codePoint) return alias.byte;
    return -1;
}

// Single, double and mixed lines share one shape: ┌, ╔, ╒ and ╓ all become upperLeft. The
// difference in line weight is lost.
LineDrawing cp437LineDrawing(std::uint8_t byte) {
    switch (byte) {
    case 0xB0:
    case 0xB1:
    case 0xB2: return LineDrawing::shade;
    case 0xB3:
    case 0xBA: return LineDrawing::vertical;
    case 0xC4:
    case 0xCD: return LineDrawing::horizontal;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6: return LineDrawing::upperLeft;
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7: return LineDrawing::upperRight;
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3: return LineDrawing::lowerLeft;
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD: return LineDrawing::lowerRight;
    // The tee names follow two conventions: teeLeft is ├, whose arm points right, while teeUp is
    // ┴, whose arm points up. Go by the glyph when mapping them.
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7: return LineDrawing::teeLeft;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6: return LineDrawing::teeRight;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0: return LineDrawing::teeUp;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2: return LineDrawing::teeDown;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8: return LineDrawing::cross;
    // The full block and the four half blocks are not told apart.
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF: return LineDrawing::block;
    // Letters, digits and symbols end here; cp437NearestAscii still has a character for them.
    default: return LineDrawing::none;
    }
}

char cp437NearestAscii(std::uint8_t byte) {
    if (byte < 32) return lowAscii[byte];
    if (byte < 127) return static_cast<char>(byte);
    // Byte 127 reads entry 0 and byte 255 reads entry 128, the last one before the NUL.
    return highAscii[byte - 127];
}
