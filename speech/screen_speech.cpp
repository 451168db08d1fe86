// The screen read as a sighted player reads it: each screen of the game is known by its
// fixed texts, each row (or block of rows) gives one phrase, and what is said is every
// phrase of the new screen that differs from the same place's phrase on the old one.
#include "speech/screen_speech.h"

#include <cstdint>

namespace {

// ---- Reading cells ------------------------------------------------------------------------

std::uint8_t characterAt(const ScreenCell* screen, int x, int y) {
    return screen[(y - 1) * screenColumns + (x - 1)].character;
}

// Drawing rather than text: control glyphs (the smiling faces among them), shades, box
// drawing and blocks, the dots and squares of the contest's track, the no-break blank.
bool isGlyph(std::uint8_t character) {
    return character < 32 || (character >= 176 && character <= 223) || character == 0xF9 ||
           character == 0xFA || character == 0xFE || character == 0xFF;
}

bool textAt(const ScreenCell* screen, int x, int y, const char* text) {
    for (; *text != '\0'; ++text, ++x)
        if (x > screenColumns || characterAt(screen, x, y) != std::uint8_t(*text)) return false;
    return true;
}

bool blankRange(const ScreenCell* screen, int y, int from, int to) {
    for (int x = from; x <= to; ++x) {
        const std::uint8_t c = characterAt(screen, x, y);
        if (c != ' ' && !isGlyph(c)) return false;
    }
    return true;
}

bool blankRows(const ScreenCell* screen, int from, int to) {
    for (int y = from; y <= to; ++y)
        if (!blankRange(screen, y, 1, screenColumns)) return false;
    return true;
}

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// A countdown's counter, "[20]" to "[01]", standing at (x, y).
bool counterAt(const ScreenCell* screen, int x, int y) {
    return x + 3 <= screenColumns && characterAt(screen, x, y) == '[' &&
           isDigit(characterAt(screen, x + 1, y)) && isDigit(characterAt(screen, x + 2, y)) &&
           characterAt(screen, x + 3, y) == ']';
}

// ---- Phrases ---------------------------------------------------------------------------------

// Text gathered from ranges of cells: runs of blanks between words become one blank, or
// ", " where three or more set two fields apart.
struct Phrase {
    static constexpr int capacity = 2048;
    int length = 0;
    int gap = 0; // blanks seen since the last character put
    char text[capacity];

    void put(char c) {
        if (gap > 0 && length > 0) {
            const char last = text[length - 1];
            if (gap >= 3 && last != ':' && last != ',') append(',');
            append(' ');
        }
        gap = 0;
        append(c);
    }
    void put(const char* words) {
        for (; *words != '\0'; ++words)
            put(*words);
    }
    void space(int blanks = 1) {
        if (blanks > gap) gap = blanks;
    }

  private:
    void append(char c) {
        if (length < capacity) text[length++] = c;
    }
};

bool samePhrase(const Phrase& a, const Phrase& b) {
    if (a.length != b.length) return false;
    for (int i = 0; i < a.length; ++i)
        if (a.text[i] != b.text[i]) return false;
    return true;
}

// Columns `from` to `to` of row y; glyphs and counters read as blanks, and blanks before
// the first and after the last character of the range count for nothing. With
// `lettersSpaced`, single blanks between letters go ("T H U N D E R").
void readRange(Phrase& phrase, const ScreenCell* screen, int y, int from, int to,
               bool lettersSpaced = false) {
    int blanks = 0;
    bool any = false;
    for (int x = from; x <= to; ++x) {
        if (counterAt(screen, x, y)) {
            blanks += 4;
            x += 3;
            continue;
        }
        const std::uint8_t c = characterAt(screen, x, y);
        if (c == ' ' || isGlyph(c)) {
            ++blanks;
            continue;
        }
        if (any && !(lettersSpaced && blanks == 1)) phrase.space(blanks);
        blanks = 0;
        any = true;
        phrase.put(char(c));
    }
}

void readRow(Phrase& phrase, const ScreenCell* screen, int y) {
    readRange(phrase, screen, y, 1, screenColumns);
}

// ---- The screens ---------------------------------------------------------------------------

enum class Kind { header, instructions, capitals, board, contest, other };

Kind kindOf(const ScreenCell* screen) {
    if (textAt(screen, 30, 1, "U.S. State Capitals")) return Kind::capitals;
    if (textAt(screen, 26, 1, "T H U N D E R G R U M B L E S")) return Kind::contest;
    if (textAt(screen, 19, 6, "Percentage of Questions Answered Correctly")) return Kind::board;
    if (textAt(screen, 34, 4, "Instructions") && characterAt(screen, 14, 6) == 218)
        return Kind::instructions;
    if (textAt(screen, 1, 1, "           Veltrano")) return Kind::header;
    return Kind::other;
}

constexpr char namePrompt[] = "What is your name? ";
constexpr char questionLead[] = "What is the capital of ";
constexpr int textColumn = 14; // where the game's lines and the contest's start

bool asksName(const ScreenCell* screen) {
    return textAt(screen, 1, 12, namePrompt) &&
           blankRange(screen, 12, int(sizeof namePrompt), screenColumns);
}

// The name's confirmation: the typed name and "? " alone under the header.
bool confirmsName(const ScreenCell* screen) {
    return !asksName(screen) && blankRows(screen, 3, 11) && !blankRows(screen, 12, 12);
}

bool asksQuestion(const ScreenCell* screen) {
    return textAt(screen, textColumn, 20, questionLead);
}

// The question up to its "?", without the answer typed after it.
void readQuestion(Phrase& phrase, const ScreenCell* screen) {
    int end = textColumn + int(sizeof questionLead) - 1;
    while (end < screenColumns && characterAt(screen, end, 20) != '?')
        ++end;
    readRange(phrase, screen, 20, textColumn, end);
}

// The capital and state pairs in the bank's order: down the first group's rows, then the
// second's, then the third's; each field at its fixed columns.
void readCapitals(Phrase& phrase, const ScreenCell* screen) {
    struct Group {
        int capitalFrom, stateFrom, stateTo;
    };
    constexpr Group groups[] = {{1, 14, 24}, {26, 40, 52}, {54, 68, 80}};
    for (const Group& group : groups)
        for (int y = 5; y <= 21; ++y) {
            if (blankRange(screen, y, group.capitalFrom, group.stateFrom - 1)) continue;
            if (phrase.length > 0) phrase.put(". ");
            readRange(phrase, screen, y, group.capitalFrom, group.stateFrom - 1);
            phrase.put(", ");
            readRange(phrase, screen, y, group.stateFrom, group.stateTo);
        }
}

// Rows read as one paragraph, each from `from` to `to`.
void readParagraph(Phrase& phrase, const ScreenCell* screen, int firstRow, int lastRow, int from,
                   int to) {
    for (int y = firstRow; y <= lastRow; ++y) {
        phrase.space();
        readRange(phrase, screen, y, from, to);
    }
}

// Rows `firstRow` to `lastRow` of columns `from` to `to`, each row a sentence of its own.
void readSentences(Phrase& phrase, const ScreenCell* screen, int firstRow, int lastRow, int from,
                   int to) {
    for (int y = firstRow; y <= lastRow; ++y) {
        if (blankRange(screen, y, from, to)) continue;
        if (phrase.length > 0) {
            const char last = phrase.text[phrase.length - 1];
            if (last != '.' && last != '!' && last != '?' && last != ':') phrase.put('.');
            phrase.space();
        }
        readRange(phrase, screen, y, from, to);
    }
}

// The victory's figures and its missed states stand in two columns: each column is read
// down before the next.
bool showsVictory(const ScreenCell* screen) {
    return textAt(screen, textColumn, 4, "THUNDERGRUMBLES is beaten !!");
}

void phraseOnVictory(Phrase& phrase, const ScreenCell* screen, int y) {
    if (y == 10 || y == 16) {
        const int last = y == 10 ? 13 : 23;
        const int middle = y == 10 ? 46 : 47;
        readSentences(phrase, screen, y, last, 1, middle - 1);
        readSentences(phrase, screen, y, last, middle, screenColumns);
    } else if ((y < 10 || y > 13) && (y < 16 || y > 23)) {
        readRow(phrase, screen, y);
    }
}

// The high scores: each won game's row read with the headings of its columns.
bool showsHighScores(const ScreenCell* screen) {
    return textAt(screen, 35, 4, "High Scores") && textAt(screen, 1, 6, "  #  Player");
}

void phraseOnHighScores(Phrase& phrase, const ScreenCell* screen, int y) {
    if (y == 6) return; // the headings, read with each row
    if (y < 8 || y > 17 || blankRange(screen, y, 1, 3)) {
        readRow(phrase, screen, y);
        return;
    }
    struct Column {
        const char* heading;
        int from, to;
    };
    constexpr Column columns[] = {{"Right ", 46, 51},
                                  {"Wrong ", 52, 57},
                                  {"", 58, 62},
                                  {"Time ", 63, 69},
                                  {"Contests ", 70, 79}};
    readRange(phrase, screen, y, 1, 3);
    phrase.space();
    readRange(phrase, screen, y, 6, 45);
    phrase.put(':');
    for (const Column& column : columns) {
        if (column.from > 46) phrase.put(',');
        phrase.space();
        phrase.put(column.heading);
        readRange(phrase, screen, y, column.from, column.to);
    }
}

void phraseOnHeaderScreen(Phrase& phrase, const ScreenCell* screen, int y) {
    if (showsVictory(screen)) {
        phraseOnVictory(phrase, screen, y);
        return;
    }
    if (showsHighScores(screen)) {
        phraseOnHighScores(phrase, screen, y);
        return;
    }
    if (asksName(screen)) {
        if (y == 12) {
            readRow(phrase, screen, y);
            phrase.put(" Type it and press Enter.");
        }
        if (y == 12 || y == 13 || y == 14) return; // the name as it is typed
    } else if (confirmsName(screen)) {
        if (y == 12) {
            readRow(phrase, screen, y);
            phrase.put(" Y or any key to accept, N to type it again.");
        }
        if (y == 12 || y == 13 || y == 14) return;
    }
    readRow(phrase, screen, y);
}

void phraseOnBoard(Phrase& phrase, const ScreenCell* screen, int y) {
    switch (y) {
    case 16: // the panel, with the percentage under the bar
        readRow(phrase, screen, 16);
        phrase.space(3);
        readRange(phrase, screen, 12, 38, 41);
        return;
    case 18: // the encounter, once its question stands
        if (!asksQuestion(screen)) return;
        readRange(phrase, screen, 18, textColumn, screenColumns);
        phrase.space();
        readRange(phrase, screen, 19, textColumn, screenColumns);
        phrase.space();
        readQuestion(phrase, screen);
        return;
    case 20: // the verdict, or the goal's announcement
        if (!asksQuestion(screen)) readRow(phrase, screen, 20);
        return;
    case 1:
    case 2:
    case 4:
    case 6: readRow(phrase, screen, y); return;
    default: // the scale, the bar, the name, the track, an answer's overflow
        return;
    }
}

void phraseOnContest(Phrase& phrase, const ScreenCell* screen, int y) {
    switch (y) {
    case 1: readRange(phrase, screen, 1, 1, screenColumns, true); return;
    case 5: readParagraph(phrase, screen, 5, 7, 9, 72); return;
    case 2:
    case 10:
    case 14:
    case 18:
    case 19: readRow(phrase, screen, y); return;
    case 20:
        if (asksQuestion(screen))
            readQuestion(phrase, screen);
        else
            readRow(phrase, screen, y);
        return;
    case 21:
    case 22: // the verdict's second line, or an answer's overflow
        if (!asksQuestion(screen)) readRow(phrase, screen, y);
        return;
    default: return;
    }
}

// The phrase of place y (a row, or the block of rows that starts there) on `screen`.
void phraseAt(Phrase& phrase, const ScreenCell* screen, Kind kind, int y) {
    phrase.length = 0;
    phrase.gap = 0;
    switch (kind) {
    case Kind::header: phraseOnHeaderScreen(phrase, screen, y); return;
    case Kind::instructions:
        if (y == 7)
            readParagraph(phrase, screen, 7, 14, 15, 64);
        else if (y < 6 || y > 15)
            readRow(phrase, screen, y);
        return;
    case Kind::capitals:
        if (y == 5)
            readCapitals(phrase, screen);
        else if (y < 3 || y > 21)
            readRow(phrase, screen, y);
        return;
    case Kind::board: phraseOnBoard(phrase, screen, y); return;
    case Kind::contest: phraseOnContest(phrase, screen, y); return;
    case Kind::other: readRow(phrase, screen, y); return;
    }
}

// ---- Sentences ---------------------------------------------------------------------------------

void appendSentence(SpokenText& spoken, const Phrase& phrase) {
    auto append = [&spoken](char c) {
        if (spoken.length < SpokenText::capacity) spoken.text[spoken.length++] = c;
    };
    if (spoken.length > 0) append(' ');
    for (int i = 0; i < phrase.length; ++i)
        append(phrase.text[i]);
    const char last = phrase.text[phrase.length - 1];
    if (last != '.' && last != '!' && last != '?' && last != ':') append('.');
}

} // namespace

void speakScreenChange(const ScreenCell* before, const ScreenCell* after, SpokenText& spoken) {
    spoken.length = 0;
    const Kind oldKind = kindOf(before), newKind = kindOf(after);
    Phrase oldPhrase, newPhrase;
    for (int y = 1; y <= screenRows; ++y) {
        phraseAt(newPhrase, after, newKind, y);
        if (newPhrase.length == 0) continue;
        phraseAt(oldPhrase, before, oldKind, y);
        if (!samePhrase(oldPhrase, newPhrase)) appendSentence(spoken, newPhrase);
    }
}
