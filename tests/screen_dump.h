// Screen dumps for tests: the cell buffer as 25 rows of text plus grids of
// foreground and background/blink, and a comparison that shows expected
// beside actual for every row that differs.
#pragma once

#include "console/console.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

// Text rows hold the cells' bytes as they are (code page 437); for printing,
// bytes outside 32-126 show as '?'-like stand-ins. Foreground rows hold one hex
// digit a cell; background rows hold the background digit 0-7, or A-H when the
// cell blinks.
struct ScreenDump {
    std::array<std::string, screenRows> text;
    std::array<std::string, screenRows> foreground;
    std::array<std::string, screenRows> background;
    int cursorX = 1;
    int cursorY = 1;
};

ScreenDump dumpScreen();

// An expected screen, painted like the real one: start from a blank screen in one
// attribute (or from a dump) and write texts at positions in attributes.
struct ExpectedScreen {
    ScreenDump dump;
    explicit ExpectedScreen(TextAttribute fill = 0x07);
    explicit ExpectedScreen(const ScreenDump& from) : dump(from) {}
    // Writes the bytes of `text` from (x, y) on, one cell each, in `attribute`; no wrapping.
    ExpectedScreen& put(int x, int y, const std::string& text, TextAttribute attribute);
    // Writes `count` copies of one character.
    ExpectedScreen& fill(int x, int y, int count, std::uint8_t character, TextAttribute attribute);
    ExpectedScreen& cursor(int x, int y);
};

// Compares text, colours and cursor; on failure prints each differing row as
// expected | actual, with a marker under the first differing column.
::testing::AssertionResult screensMatch(const ExpectedScreen& expected, const ScreenDump& actual);
::testing::AssertionResult screensMatch(const ScreenDump& expected, const ScreenDump& actual);

// The attribute of one cell, by 1-based position.
TextAttribute attributeAt(int x, int y);
std::uint8_t characterAt(int x, int y);
// The text of row y, columns from..to inclusive.
std::string rowText(int y, int from = 1, int to = screenColumns);
