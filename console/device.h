// The seam between the console core and the device that shows the cell buffer
// and reads the keyboard. The program links the terminal device; tests link a
// scripted one. Every wait (key, pause) and the exit show the screen first.
#pragma once

#include <cstdint>

// A key as the PC keyboard reports it: a character, or 0 and a scan code.
struct KeyPress {
    std::uint8_t character;
    std::uint8_t scanCode;
};

// Takes the device over for the console.
void deviceOpen();
// Waits for the next key. Returns early, with an arbitrary value, once a break is requested.
KeyPress deviceReadKey();
// True once the break key has been pressed; stays true.
bool deviceBreakRequested();
// Forgets every key typed and not yet read.
void deviceDropKeys();
// Waits the given time; keys typed meanwhile stay queued. A break ends the wait early.
void devicePause(int milliseconds);
void deviceBeep();
// Microseconds since the epoch, for seeding the random source.
std::uint64_t deviceTimeOfDay();
// Milliseconds on a clock that only runs forward (its start is arbitrary), for timing a game.
std::uint64_t deviceClockMs();
// Shows the screen, hands the device back as it was found and ends the process.
[[noreturn]] void deviceExit(int status);
