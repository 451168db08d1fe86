// The screens the program must show, painted cell by cell from their layout: shared
// by the screen tests and by the tool that hands them to the browser tests.
#include "tests/expected_screens.h"

#include <string>

namespace {

// Builds expected pictures as cells of character and attribute, with columns and rows counted from
// 1, for tests to compare with what the program drew. Two functions paint an information picture
// onto a screen the caller passes in and hand the same object back; two others make a new screen,
// the menu being the header plus five entries. Painting is layered: a later put or fill replaces
// the cells under it, so the order of calls matters where spans overlap. Fields of fixed width go
// through padded first, which gives their trailing blanks the colour of the text.
constexpr int black = 0;
constexpr int red = 4;
constexpr int lightGrey = 7;
constexpr int lightCyan = 11;
constexpr int yellow = 14;
constexpr int white = 15;

// Single-line box characters in code page 437. The codes lie above 127, so they are held in
// unsigned bytes, since a plain char may be signed.
constexpr std::uint8_t vertical = 179, horizontal = 196, topRight = 191, bottomLeft = 192,
                       teeUp = 193, teeDown = 194, bottomRight = 217, topLeft = 218;

// The leading blanks put the word in columns 12 to 19 and are painted with it, so they take its
// colour too.
const std::string title = "           Veltrano";

} // namespace

// The foreground goes in the low four bits and the background from bit 4 up. The shift binds
// tighter than the or, so white on red is 15 | 4 << 4 = 15 | 64 = 0x4F. A background of 8 or more
// would reach bit 7, which makes the cell blink.
TextAttribute colours(int foreground, int background) {
    return TextAttribute(foreground | background << 4);
}

namespace {

// Text of `width` columns: `text` and then blanks.
std::string padded(const std::string& text, std::size_t width) {
    // The text must not be longer than the width: the subtraction is unsigned and would wrap to a
    // huge count, which the string constructor rejects by throwing.
    return text + std::string(width - text.size(), ' ');
}

} // namespace

// ---- The pictures as the screens lay them out -------------------------------------

// Blanks before a text line take the colour of the last character written before
// them, the box's light cyan (white on row 6, which follows the white heading).
ExpectedScreen& paintInstructions(ExpectedScreen& screen) {
    const TextAttribute text = colours(white, black), box = colours(lightCyan, black);
    screen.put(1, 4, padded("", 33) + "Instructions", text);
    screen.fill(1, 6, 13, ' ', text);
    // The box runs from column 14 to column 65, which leaves the 50 columns 15 to 64 for the text.
    screen.fill(14, 6, 1, topLeft, box)
        .fill(15, 6, 50, horizontal, box)
        .fill(65, 6, 1, topRight, box);
    const char* lines[] = {"Review the State Capitals first if you like",
                           "because spelling and puctuation must be entered",
                           "exactly as shown. Then play the game and try to",
                           "reach the goal. When you reach the goal, Level 50,",
                           "you will be strong enough to face THUNDERGRUMBLES",
                           "in a head-to-head battle. THUNDERGRUMBLES will",
                           "expect you to know every state capital. One",
                           "mistake and he will send you back to start."};
    for (int row = 7; row <= 14; ++row) {
        // Row 7 is indented by four columns. The text is padded up to column 64 from either start:
        // 65 - 19 = 46 columns on row 7, 65 - 15 = 50 on the rows below. The fourth line already
        // has 50 characters, so it cannot grow.
        const int first = row == 7 ? 19 : 15;
        screen.fill(1, row, 13, ' ', box);
        screen.fill(14, row, 1, vertical, box).fill(65, row, 1, vertical, box);
        screen.fill(15, row, first - 15, ' ', box);
        screen.put(first, row, padded(lines[row - 7], std::size_t(65 - first)), text);
    }
    screen.fill(1, 15, 13, ' ', box);
    screen.fill(14, 15, 1, bottomLeft, box).fill(15, 15, 50, horizontal, box);
    screen.fill(65, 15, 1, bottomRight, box);
    return screen;
}

namespace {

// Both pointers are null in the one slot without a pair, the last of group 3: 17 + 17 + 16 makes
// the 50 states.
struct Pair {
    const char* capital;
    const char* state;
};

// The pairs in screen order: group 1 down rows 5 to 21, group 2 likewise, group 3 rows 5 to 20.
const Pair capitalsOnScreen[17][3] = {
    {{"Montgomery", "Alabama"}, {"Baton Rouge", "Louisiana"}, {"Columbus", "Ohio"}},
    {{"Juneau", "Alaska"}, {"Augusta", "Maine"}, {"Oklahoma City", "Oklahoma"}},
    {{"Phoenix", "Arizona"}, {"Annapolis", "Maryland"}, {"Salem", "Oregon"}},
    {{"Little Rock", "Arkansas"}, {"Boston", "Massachusetts"}, {"Harrisburg", "Pennsylvania"}},
    {{"Sacramento", "California"}, {"Lansing", "Michigan"}, {"Providence", "Rhode Island"}},
    {{"Denver", "Colorado"}, {"St. Paul", "Minnesota"}, {"Columbia", "S. Carolina"}},
    {{"Hartford", "Connecticut"}, {"Jackson", "Mississippi"}, {"Pierre", "S. Dakota"}},
    {{"Dover", "Delaware"}, {"Jefferson City", "Missouri"}, {"Nashville", "Tennessee"}},
    {{"Tallahassee", "Florida"}, {"Helena", "Montana"}, {"Austin", "Texas"}},
    {{"Atlanta", "Georgia"}, {"Lincoln", "Nebraska"}, {"Salt Lake City", "Utah"}},
    {{"Honolulu", "Hawaii"}, {"Carson City", "Nevada"}, {"Montpelier", "Vermont"}},
    {{"Boise", "Idaho"}, {"Concord", "New Hampshire"}, {"Richmond", "Virgina"}},
    {{"Springfield", "Illinois"}, {"Trenton", "New Jersey"}, {"Olympia", "Washington"}},
    {{"Indianapolis", "Indiana"}, {"Santa Fe", "New Mexico"}, {"Charleston", "W. Virginia"}},
    {{"Des Moines", "Iowa"}, {"Albany", "New York"}, {"Madison", "Wisconsin"}},
    {{"Topeka", "Kansas"}, {"Raleigh", "N. Carolina"}, {"Cheyenne", "Wyoming"}},
    {{"Frankfort", "Kentucky"}, {"Bismarck", "N. Dakota"}, {nullptr, nullptr}},
};

} // namespace

ExpectedScreen& paintCapitals(ExpectedScreen& screen) {
    const TextAttribute grey = colours(lightGrey, black);
    // The inner padding starts the heading at column 30; the outer one carries the red band to
    // column 79, leaving column 80 as it was.
    screen.put(1, 1, padded(padded("", 29) + "U.S. State Capitals", 79), colours(white, red));
    // The widths add up to the columns used in fields below: 1, 14, 26, 40, 54 and 68. Change both
    // together.
    screen.put(1, 3,
               padded("Capital", 13) + padded("State", 12) + padded("Capital", 14) +
                   padded("State", 14) + padded("Capital", 14) + "State",
               grey);
    for (int row : {4, 22}) {
        const std::uint8_t tee = row == 4 ? teeDown : teeUp;
        // The line goes down first, because the tees at columns 25 and 53 replace two of its
        // cells.
        screen.fill(1, row, 79, horizontal, grey).fill(25, row, 1, tee, grey);
        screen.fill(53, row, 1, tee, grey);
    }
    struct Field {
        int capitalColumn, capitalWidth, stateColumn, stateWidth;
    };
    // State column plus state width gives the column of the bar after a group: 14 + 11 = 25 and 40
    // + 13 = 53, right under the tees. Width 0 marks the last state column, which is written
    // without trailing blanks.
    const Field fields[3] = {{1, 13, 14, 11}, {26, 14, 40, 13}, {54, 14, 68, 0}};
    for (int row = 5; row <= 21; ++row)
        for (int group = 0; group < 3; ++group) {
            const Pair& pair = capitalsOnScreen[row - 5][group];
            // This must come before the strings are built, since a std::string cannot be made from
            // a null pointer. The cells of the empty slot keep what the screen held.
            if (pair.capital == nullptr) continue;
            const Field& f = fields[group];
            const std::string state = pair.state;
            screen.put(f.capitalColumn, row, padded(pair.capital, std::size_t(f.capitalWidth)),
                       colours(white, black));
            screen.put(f.stateColumn, row,
                       f.stateWidth == 0 ? state : padded(state, std::size_t(f.stateWidth)),
                       colours(yellow, black));
            if (group < 2) screen.fill(f.stateColumn + f.stateWidth, row, 1, vertical, grey);
        }
    return screen;
}

// ---- The start-up and menu screens ---------------------------------------------------

// Rows 1 and 2 as drawHeader leaves them, over blanks in `fill`.
ExpectedScreen withHeader(const std::string& noticeRow, TextAttribute fill) {
    ExpectedScreen screen(fill);
    screen.put(1, 1, title, 0x0B);
    // Trailing blanks are cut off so that the cells after the notice keep the attribute of `fill`;
    // leading blanks stay and take the notice's colour. A row of nothing but blanks ends up as an
    // empty text.
    std::string text = noticeRow;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    screen.put(1, 2, text, 0x08);
    return screen;
}

ExpectedScreen menuScreen(const std::string& noticeRow, TextAttribute fill) {
    ExpectedScreen screen = withHeader(noticeRow, fill);
    const char* labels[] = {"...Instructions", "...Play Game", "...State Capitals",
                            "...High Scores", "...Quit"};
    for (int i = 0; i < 5; ++i) {
        // The digit is the key for the entry, counted up from '1', and has its own colour, so it
        // is put apart from the label that follows in column 26.
        screen.put(25, 9 + i, std::string(1, char('1' + i)), 0x0E);
        screen.put(26, 9 + i, labels[i], 0x07);
    }
    // The entries fill rows 9 to 13, and the cursor waits at the start of the row below them.
    return screen.cursor(1, 14);
}
