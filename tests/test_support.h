// Running the program (or one screen of it) on the scripted device from a test.
#pragma once

#include "tests/screen_dump.h"
#include "tests/scripted_device.h"

#include <functional>
#include <vector>

// A fresh console on a fresh scripted device: blank screen in light grey, cursor (1, 1).
void startScriptedConsole();
// Runs `body` until it returns, the program exits or the script runs out.
// Returns the exit status, or -1 when the body returned and -2 when the script ran out.
int runScripted(const std::function<void()>& body);

// The screens as the program waited for each key, in order, once recording has started.
extern std::vector<ScreenDump> screensAtKeyWaits;
// Forgets the screens recorded so far and records one at every key wait from now on.
void recordScreensAtKeyWaits();
