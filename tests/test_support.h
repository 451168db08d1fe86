// Running the program (or one screen of it) on the scripted device from a test.
#pragma once

#include "tests/scripted_device.h"

#include <functional>

// A fresh console on a fresh scripted device: blank screen in light grey, cursor (1, 1).
void startScriptedConsole();
// Runs `body` until it returns, the program exits or the script runs out.
// Returns the exit status, or -1 when the body returned and -2 when the script ran out.
int runScripted(const std::function<void()>& body);
