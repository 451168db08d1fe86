// The 80 x 25 colour text console: the cell buffer the screen shows, the cursor,
// the current attribute, and every operation the game writes and reads through.
#pragma once

#include "console/screen_types.h"

#include <cstdint>

// The screen, row-major: cell (x, y) is entry (y - 1) * 80 + (x - 1).
extern ScreenCell cellBuffer[screenCells];
// Cursor column, 1 to 80.
extern int cursorX;
// Cursor row, 1 to 25.
extern int cursorY;
// Attribute given to every cell the console writes.
extern TextAttribute currentAttribute;
// How many times the screen has scrolled up since the program started.
extern std::uint32_t scrollCount;

// Takes the device over; the screen starts blank in light grey on black.
void startConsole();
// Shows what was written, hands the device back and ends the process.
[[noreturn]] void endProgram(int status);

void clearScreen();
void clearToLineEnd();
// A position off the screen leaves the cursor where it is.
void moveCursor(int x, int y);
// Foreground = colour mod 16, blink exactly when colour >= 16; background kept.
void setForeground(int colour);

void putChar(std::uint8_t character);
void putText(const char* text);
void putText(const Text40& text);
void putLine(const char* text);
void putNumber(long number);

void pauseMs(int milliseconds);
// One key; a key without a character gives 0 now and its scan code at the next call.
std::uint8_t readKey();
// An edited line echoed at the cursor; the result keeps its first `max` characters.
Text40 readLine(int max);
// Forgets every key typed and not yet read, so that the next read waits for a fresh one.
void dropTypedKeys();
