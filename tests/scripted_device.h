// The scripted device the tests link in place of the terminal: keys come from a
// script, pauses advance a virtual clock, and the program's exit is an exception.
#pragma once

#include "console/device.h"

#include <cstdint>
#include <string>
#include <vector>

// Thrown by deviceExit: the program ended with this status.
struct ProgramExit {
    int status;
};
// Thrown when the program waits for a key and the script has none left.
struct ScriptEnded {};

struct PauseRecord {
    long startMs; // virtual time when the pause began
    int milliseconds;
};

// Everything back to a fresh start: empty script, clock at 0, nothing recorded.
void resetScriptedDevice();
// Each byte one key ("\r" Enter, "\b" Backspace, "\x1b" Esc), typed at virtual time `atMs`.
// A drop of the typed keys forgets those typed before its time, not those typed at it.
void typeKeys(const std::string& keys, long atMs = 0);
// A key that reports 0 and then its scan code.
void typeExtendedKey(std::uint8_t scanCode, long atMs = 0);
// Ctrl-Break, pressed at virtual time `atMs`.
void typeBreak(long atMs = 0);

// Virtual milliseconds since the reset; pauses and waits for timed keys advance it.
long virtualNowMs();
// Every pause the program made, in order.
const std::vector<PauseRecord>& pauseLog();
// What deviceTimeOfDay reports (microseconds).
void setTimeOfDay(std::uint64_t microseconds);
// Keys typed that the program has not read yet.
int keysWaiting();
bool deviceWasOpened();
// Called at every deviceReadKey with the virtual time, for tests that look at the screen
// the moment the program waits (a plain function pointer in the test double only).
void setReadKeyObserver(void (*observer)());
// The same at every pause, as the pause begins.
void setPauseObserver(void (*observer)());
// Called wherever a real device shows the screen: every key wait, every pause, the exit;
// before the observers above.
void setShowObserver(void (*observer)());
