// The instructions and State Capitals screens over the menu: the pictures cell for
// cell as the screens are laid out, the countdown on the virtual clock, and the keys
// typed meanwhile that the menu takes afterwards.
#include "console/console.h"
#include "frontend/info_screens.h"
#include "frontend/startup.h"
#include "tests/expected_screens.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int black = 0;
constexpr int lightGrey = 7;
constexpr int white = 15;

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
