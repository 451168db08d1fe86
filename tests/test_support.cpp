// Running code under test on the scripted device.
#include "tests/test_support.h"

#include "console/console.h"

// Puts code on a fresh scripted device, turns the exceptions that end it into a status, and can
// save the screen at key waits through an observer.
void startScriptedConsole() {
    resetScriptedDevice();
    startConsole();
}

int runScripted(const std::function<void()>& body) {
    try {
        // Exceptions other than the two caught here pass through to the caller.
        body();
    } catch (const ProgramExit& exit) {
        return exit.status;
    } catch (const ScriptEnded&) {
        return -2;
    }
    return -1;
}

std::vector<ScreenDump> screensAtKeyWaits;

namespace {
void recordScreen() {
    screensAtKeyWaits.push_back(dumpScreen());
}
} // namespace

void recordScreensAtKeyWaits() {
    screensAtKeyWaits.clear();
    setReadKeyObserver(recordScreen);
}
