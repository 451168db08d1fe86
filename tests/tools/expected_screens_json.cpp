// Prints the expected menu and information screens as JSON, for the browser tests to
// compare the page's cells with (the same expected screens the screen tests use), and
// the question table, for the answers they give.
//   {"menu": {"cells": [[character, attribute], ...], "cursor": [x, y]}, ...,
//    "questions": {"Alabama": "Montgomery", ...}}
#include "console/console.h"
#include "content/question_bank.h"
#include "play/player.h"
#include "tests/expected_screens.h"
#include "tests/test_support.h"

#include <cstdio>

namespace {

int hexValue(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// A dump's cells back as character and attribute bytes.
void printScreen(const char* name, const ScreenDump& dump, bool last) {
    std::printf("\"%s\": {\"cells\": [", name);
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x) {
            const char background = dump.background[y][x];
            const bool blink = background >= 'A';
            const int attribute = hexValue(dump.foreground[y][x]) |
                                  (blink ? background - 'A' : background - '0') << 4 |
                                  (blink ? blinkBit : 0);
            std::printf("%s[%d,%d]", y + x == 0 ? "" : ",",
                        static_cast<unsigned char>(dump.text[y][x]), attribute);
        }
    std::printf("], \"cursor\": [%d,%d]}%s\n", dump.cursorX, dump.cursorY, last ? "" : ",");
}

} // namespace

int main() {
    // The notice row as drawHeader writes it, as the screen tests take it.
    startScriptedConsole();
    drawHeader();
    const std::string notice = dumpScreen().text[1];

    const ExpectedScreen menu = menuScreen(notice, 0x07);
    // Each picture over the menu at its first countdown step.
    ExpectedScreen instructions(menu.dump);
    paintInstructions(instructions).put(60, 14, "[20]", colours(15, 0)).cursor(64, 14);
    ExpectedScreen capitals(menu.dump);
    paintCapitals(capitals).put(75, 21, "[20]", colours(15, 0)).cursor(79, 21);

    std::printf("{\n");
    printScreen("menu", menu.dump, false);
    printScreen("instructions", instructions.dump, false);
    printScreen("capitals", capitals.dump, false);
    std::printf("\"questions\": {");
    for (int i = 0; i < stateCount; ++i)
        std::printf("%s\"%s\": \"%s\"", i == 0 ? "" : ", ", stateCapitals[i].state,
                    stateCapitals[i].capital);
    std::printf("}\n}\n");
}
