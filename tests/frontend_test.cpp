// The start-up screen, the name entry with its confirmation, the menu screen and
// the menu's dispatch, run on the scripted device.
#include "console/console.h"
#include "frontend/startup.h"
#include "play/player.h"
#include "tests/expected_screens.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FrontendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startScriptedConsole();
        playerName = Text40();
        recordScreensAtKeyWaits();
    }
    std::string notice() const { return screensAtKeyWaits.at(0).text[1]; }
};

TEST_F(FrontendTest, NoticeLineFitsItsRowWithTenLeadingBlanks) {
    typeKeys("x");
    runScripted([] { drawHeader(); });
    const std::string row = rowText(2);
    EXPECT_EQ(row.substr(0, 10), std::string(10, ' '));
    EXPECT_NE(row[10], ' ');
    EXPECT_EQ(cursorX, 1);
    EXPECT_EQ(cursorY, 3);
    const std::size_t last = row.find_last_not_of(' ');
    for (std::size_t x = 1; x <= last + 1; ++x)
        EXPECT_EQ(attributeAt(int(x), 2), 0x08) << x;
    EXPECT_EQ(rowText(3), std::string(80, ' ')); // nothing ran over onto row 3
}

TEST_F(FrontendTest, StartUpConfirmationAndMenuScreens) {
    typeKeys("Ann Lee\ry5");
    EXPECT_EQ(runScripted(runVeltrano), 0);
    ASSERT_EQ(screensAtKeyWaits.size(), 10u); // 8 keys of the line, the confirmation, the menu

    // Waiting for the first key of the name: the prompt on row 12, the cursor below it.
    ExpectedScreen prompt = withHeader(notice(), 0x07);
    prompt.put(1, 12, "What is your name? ", 0x07).cursor(1, 13);
    EXPECT_TRUE(screensMatch(prompt, screensAtKeyWaits[0]));

    // The name typed in yellow on row 13.
    ExpectedScreen typed = prompt;
    typed.put(1, 13, "Ann Lee", 0x0E).cursor(8, 13);
    EXPECT_TRUE(screensMatch(typed, screensAtKeyWaits[7]));

    // Rows 12 and 13 cleared, the name and "? " in light grey on row 12.
    ExpectedScreen confirm = withHeader(notice(), 0x07);
    confirm.fill(1, 13, 80, ' ', 0x0E).fill(1, 12, 80, ' ', 0x0E);
    confirm.put(1, 12, "Ann Lee? ", 0x07).cursor(10, 12);
    EXPECT_TRUE(screensMatch(confirm, screensAtKeyWaits[8]));
    EXPECT_EQ(playerName, Text40("Ann Lee"));

    EXPECT_TRUE(screensMatch(menuScreen(notice(), 0x07), screensAtKeyWaits[9]));

    // Quit: the screen cleared in yellow, cursor home, nothing else written.
    EXPECT_TRUE(screensMatch(ExpectedScreen(0x0E).cursor(1, 1), dumpScreen()));
}

TEST_F(FrontendTest, NAsksAgainOnAClearedScreenAndTheNewLineReplacesTheName) {
    for (const char* no : {"N", "n"}) {
        SetUp();
        typeKeys(std::string("Bob\r") + no + "Rob\r" + "\r" + "5");
        EXPECT_EQ(runScripted(runVeltrano), 0);
        EXPECT_EQ(playerName, Text40("Rob"));
        // The second prompt is a fresh start-up screen (blanks in the name's confirmation colour).
        ExpectedScreen prompt = withHeader(notice(), 0x07);
        prompt.put(1, 12, "What is your name? ", 0x07).cursor(1, 13);
        EXPECT_TRUE(screensMatch(prompt, screensAtKeyWaits.at(5))) << no;
    }
}

TEST_F(FrontendTest, EveryOtherConfirmationKeyAcceptsTheName) {
    struct Case {
        const char* name;
        std::string keys;
    } cases[] = {{"Y", "Y"},     {"y", "y"},     {"Enter", "\r"}, {"Escape", "\x1b"},
                 {"digit", "7"}, {"blank", " "}, {"m", "m"}};
    for (const Case& c : cases) {
        SetUp();
        typeKeys("Kim\r" + c.keys + "5");
        EXPECT_EQ(runScripted(runVeltrano), 0) << c.name;
        EXPECT_EQ(screensAtKeyWaits.size(), 6u) << c.name;
    }
}

TEST_F(FrontendTest, NameEdgeCases) {
    // An empty name: the confirmation row reads just "? ".
    typeKeys("\r");
    runScripted(askPlayerName);
    EXPECT_EQ(playerName.length, 0);
    EXPECT_EQ(rowText(12, 1, 3), "?  ");
    EXPECT_EQ(cursorX, 3);

    // 45 characters keep 40, shown with "? ".
    SetUp();
    typeKeys(std::string(45, 'k') + "\r");
    runScripted(askPlayerName);
    EXPECT_EQ(playerName.length, 40);
    EXPECT_EQ(rowText(12, 1, 43), std::string(40, 'k') + "?  ");

    // Blanks around the name belong to it.
    SetUp();
    typeKeys("  Jo \r");
    runScripted(askPlayerName);
    EXPECT_EQ(playerName, Text40("  Jo "));
    EXPECT_EQ(rowText(12, 1, 8), "  Jo ?  ");

    // Over 80 characters: the part on row 14 stays under the confirmation row.
    SetUp();
    typeKeys(std::string(90, 'z') + "\r");
    runScripted(askPlayerName);
    EXPECT_EQ(rowText(14, 1, 11), std::string(10, 'z') + " ");
    EXPECT_EQ(rowText(13), std::string(80, ' '));
    EXPECT_EQ(attributeAt(1, 14), 0x0E);
}

TEST_F(FrontendTest, MenuRedrawsOnAFreshlyClearedScreenAfterEachScreen) {
    typeKeys("Al\ry"
             "4"
             "x"
             "5");
    EXPECT_EQ(runScripted(runVeltrano), 0);
    ASSERT_GE(screensAtKeyWaits.size(), 5u);
    EXPECT_TRUE(screensMatch(menuScreen(notice(), 0x07), screensAtKeyWaits[4]));
    // The last draw, waiting for the "5", is cleared in the light grey of the high-scores
    // screen's last line.
    EXPECT_TRUE(screensMatch(menuScreen(notice(), 0x07), screensAtKeyWaits.back()));
}

// Which screen a menu key starts, told by the screen a break finds a moment later
// (the break ends the first wait that takes time: a pause, or a key read with no key).
enum class Shown { instructions, capitals, highScores, game, quit };

Shown screenStartedBy(void (*typeMenuKey)()) {
    startScriptedConsole();
    typeKeys("Al\ry");
    typeMenuKey();
    typeBreak(1);
    const int status = runScripted(runVeltrano);
    if (status == 0) return Shown::quit;
    EXPECT_EQ(status, 255);
    if (rowText(4, 34, 45) == "Instructions") return Shown::instructions;
    if (rowText(1, 30, 48) == "U.S. State Capitals") return Shown::capitals;
    if (rowText(1, 12, 19) == "Veltrano" && attributeAt(12, 1) == 0x5F) return Shown::game;
    EXPECT_TRUE(pauseLog().empty()); // the high scores wait for a key, with no countdown
    return Shown::highScores;
}

TEST_F(FrontendTest, DispatchOfEveryKindOfMenuKey) {
    struct Case {
        const char* name;
        void (*typeMenuKey)();
        Shown shown;
    } cases[] = {
        {"1", [] { typeKeys("1"); }, Shown::instructions},
        {"2", [] { typeKeys("2"); }, Shown::game},
        {"3", [] { typeKeys("3"); }, Shown::capitals},
        {"4", [] { typeKeys("4"); }, Shown::highScores},
        {"5", [] { typeKeys("5"); }, Shown::quit},
        {"6", [] { typeKeys("6"); }, Shown::game},
        {"0", [] { typeKeys("0"); }, Shown::game},
        {"letter", [] { typeKeys("q"); }, Shown::game},
        {"blank", [] { typeKeys(" "); }, Shown::game},
        {"Enter", [] { typeKeys("\r"); }, Shown::game},
        {"Escape", [] { typeKeys("\x1b"); }, Shown::game},
        // A two-code key at the menu: the 0 starts the game, whose line read drops the
        // scan code, even one that equals a menu digit.
        {"Up at the menu", [] { typeExtendedKey(72); }, Shown::game},
        {"scan code 53 at the menu", [] { typeExtendedKey(53); }, Shown::game},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenStartedBy(c.typeMenuKey), c.shown) << c.name;
}

// At the confirmation a two-code key's 0 accepts the name, and the menu takes the scan
// code at once: a scan code equal to a menu digit acts as that digit.
TEST_F(FrontendTest, TwoCodeKeyAtTheConfirmationGivesItsScanCodeToTheMenu) {
    struct Case {
        std::uint8_t scanCode;
        Shown shown;
    } cases[] = {{49, Shown::instructions}, {51, Shown::capitals}, {52, Shown::highScores},
                 {53, Shown::quit},         {72, Shown::game},     {50, Shown::game}};
    for (const Case& c : cases) {
        startScriptedConsole();
        typeKeys("Al\r");
        typeExtendedKey(c.scanCode);
        typeBreak(1);
        const int status = runScripted(runVeltrano);
        const bool quit = status == 0;
        EXPECT_EQ(quit, c.shown == Shown::quit) << int(c.scanCode);
        const std::string shownRow = c.shown == Shown::instructions ? rowText(4, 34, 45)
                                     : c.shown == Shown::capitals   ? rowText(1, 30, 48)
                                     : c.shown == Shown::game       ? rowText(1, 12, 19)
                                                                    : std::string();
        const char* expectedRow = c.shown == Shown::instructions ? "Instructions"
                                  : c.shown == Shown::capitals   ? "U.S. State Capitals"
                                  : c.shown == Shown::game       ? "Veltrano"
                                                                 : "";
        EXPECT_EQ(shownRow, expectedRow) << int(c.scanCode);
    }
}

TEST_F(FrontendTest, BreakAtTheMenuExitsWith255) {
    typeKeys("Al\ry");
    typeBreak(5);
    EXPECT_EQ(runScripted(runVeltrano), 255);
    EXPECT_EQ(rowText(14, 1, 3), "^C ");
}

} // namespace
