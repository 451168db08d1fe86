// The instructions and State Capitals screens over the menu: the pictures cell for
// cell as the screens are laid out, the countdown on the virtual clock, and the keys
// typed meanwhile that the menu takes afterwards.
#include "console/console.h"
#include "frontend/info_screens.h"
#include "frontend/startup.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int black = 0;
constexpr int red = 4;
constexpr int lightGrey = 7;
constexpr int lightCyan = 11;
constexpr int yellow = 14;
constexpr int white = 15;

constexpr std::uint8_t vertical = 179, horizontal = 196, topRight = 191, bottomLeft = 192,
                       teeUp = 193, teeDown = 194, bottomRight = 217, topLeft = 218;

TextAttribute colours(int foreground, int background) {
    return TextAttribute(foreground | background << 4);
}

// Text of `width` columns: `text` and then blanks.
std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// ---- The pictures as the screens lay them out -------------------------------------

// Blanks before a text line take the colour of the last character written before
// them, the box's light cyan (white on row 6, which follows the white heading).
ExpectedScreen& paintInstructions(ExpectedScreen& screen) {
    const TextAttribute text = colours(white, black), box = colours(lightCyan, black);
    screen.put(1, 4, padded("", 33) + "Instructions", text);
    screen.fill(1, 6, 13, ' ', text);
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

ExpectedScreen& paintCapitals(ExpectedScreen& screen) {
    const TextAttribute grey = colours(lightGrey, black);
    screen.put(1, 1, padded(padded("", 29) + "U.S. State Capitals", 79), colours(white, red));
    screen.put(1, 3,
               padded("Capital", 13) + padded("State", 12) + padded("Capital", 14) +
                   padded("State", 14) + padded("Capital", 14) + "State",
               grey);
    for (int row : {4, 22}) {
        const std::uint8_t tee = row == 4 ? teeDown : teeUp;
        screen.fill(1, row, 79, horizontal, grey).fill(25, row, 1, tee, grey);
        screen.fill(53, row, 1, tee, grey);
    }
    struct Field {
        int capitalColumn, capitalWidth, stateColumn, stateWidth;
    };
    const Field fields[3] = {{1, 13, 14, 11}, {26, 14, 40, 13}, {54, 14, 68, 0}};
    for (int row = 5; row <= 21; ++row)
        for (int group = 0; group < 3; ++group) {
            const Pair& pair = capitalsOnScreen[row - 5][group];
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

// ---- Running the screens ---------------------------------------------------------

// The virtual time of every key wait.
std::vector<long> keyWaitTimes;
void recordKeyWait() {
    keyWaitTimes.push_back(virtualNowMs());
}

class InfoScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startScriptedConsole();
        keyWaitTimes.clear();
    }
    // The menu as it waits for its key, on a screen whose start-up background is `background`.
    ScreenDump menuScreen(int background) {
        currentAttribute = colours(lightGrey, background);
        typeKeys("Al\ry");
        EXPECT_EQ(runScripted(runVeltrano), -2); // the script ends at the menu's key
        return dumpScreen();
    }
};

struct Screen {
    const char* name;
    void (*show)();
    ExpectedScreen& (*paint)(ExpectedScreen&);
    int counterX, counterY;
};
const Screen screens[] = {
    {"instructions", showInstructions, paintInstructions, 60, 14},
    {"State Capitals", showCapitalsReference, paintCapitals, 75, 21},
};

std::string counterText(int n) {
    return "[" + std::string(1, char('0' + n / 10)) + char('0' + n % 10) + "]";
}

// The picture over the menu, the menu still showing around it, "[01]" at the end.
TEST_F(InfoScreensTest, PicturesCoverTheMenuAndKeepEveryOtherCell) {
    for (const Screen& s : screens)
        for (int background : {black, 1}) {
            SetUp();
            const ScreenDump menu = menuScreen(background);
            EXPECT_EQ(runScripted(s.show), -1) << s.name;
            ExpectedScreen expected(menu);
            s.paint(expected);
            expected.put(s.counterX, s.counterY, "[01]", colours(white, background));
            expected.cursor(s.counterX + 4, s.counterY);
            EXPECT_TRUE(screensMatch(expected, dumpScreen()))
                << s.name << ", background " << background;
        }
}

// A break during step k shows the screen as it stood during that step: only the four
// counter cells differ from the picture, and the break's "^C" lands after the counter.
TEST_F(InfoScreensTest, EveryCountdownStepRewritesTheSameFourCells) {
    for (const Screen& s : screens)
        for (int step = 0; step < 20; ++step) {
            SetUp();
            const ScreenDump menu = menuScreen(black);
            typeBreak(step * 3333 + 1000);
            EXPECT_EQ(runScripted(s.show), 255) << s.name << " step " << step;
            ExpectedScreen expected(menu);
            s.paint(expected);
            const TextAttribute counterColour = colours(white, black);
            expected.put(s.counterX, s.counterY, counterText(20 - step) + "^C", counterColour);
            // "^C" at column 79 wraps, so the break's line feed lands one row further down.
            expected.cursor(1, s.counterY + (s.counterX + 6 > 80 ? 2 : 1));
            EXPECT_TRUE(screensMatch(expected, dumpScreen())) << s.name << " step " << step;
            EXPECT_EQ(pauseLog().size(), std::size_t(step + 1)) << s.name << " step " << step;
        }
}

TEST_F(InfoScreensTest, CountdownIsTwentyPausesOf3333MsAndReadsNoKey) {
    for (const Screen& s : screens) {
        SetUp();
        menuScreen(black);
        typeKeys("q", 500);
        setReadKeyObserver(recordKeyWait);
        EXPECT_EQ(runScripted(s.show), -1) << s.name;
        ASSERT_EQ(pauseLog().size(), 20u) << s.name;
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(pauseLog()[std::size_t(i)].startMs, i * 3333L) << s.name;
            EXPECT_EQ(pauseLog()[std::size_t(i)].milliseconds, 3333) << s.name;
        }
        EXPECT_EQ(virtualNowMs(), 66660);
        EXPECT_TRUE(keyWaitTimes.empty()) << s.name;
        EXPECT_EQ(keysWaiting(), 1) << s.name;
    }
}

// Keys typed during a countdown wait; the redrawn menu takes the first at once,
// the moment the countdown ends.
TEST_F(InfoScreensTest, KeysTypedDuringTheCountdownActOnTheRedrawnMenu) {
    struct Case {
        const char* name;
        std::string menuKey;
        std::vector<std::pair<std::string, long>> typedLater;
        std::vector<long> laterMenuReadsAtMs;
    } cases[] = {
        {"5 during the instructions quits right after them", "1", {{"5", 10000}}, {66660}},
        {"5 during the capitals quits right after them", "3", {{"5", 60000}}, {66660}},
        {"1 during the instructions shows them again",
         "1",
         {{"1", 10000}, {"5", 20000}},
         {66660, 133320}},
        {"3 and 5 typed during the instructions", "1", {{"3", 100}, {"5", 200}}, {66660, 133320}},
    };
    for (const Case& c : cases) {
        SetUp();
        setReadKeyObserver(recordKeyWait);
        typeKeys("Al\ry" + c.menuKey);
        for (const auto& [keys, atMs] : c.typedLater)
            typeKeys(keys, atMs);
        EXPECT_EQ(runScripted(runVeltrano), 0) << c.name;
        EXPECT_EQ(pauseLog().size(), 20 * c.laterMenuReadsAtMs.size()) << c.name;
        std::vector<long> laterReads;
        for (long t : keyWaitTimes)
            if (t > 0) laterReads.push_back(t);
        EXPECT_EQ(laterReads, c.laterMenuReadsAtMs) << c.name;
        EXPECT_EQ(virtualNowMs(), c.laterMenuReadsAtMs.back()) << c.name;
    }
}

} // namespace
