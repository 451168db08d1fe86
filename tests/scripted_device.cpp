// The scripted device: keys from a script with virtual arrival times, a virtual
// clock that pauses advance without sleeping, and exits thrown to the test.
#include "tests/scripted_device.h"

#include "record/record.h"

#include <deque>

namespace {

struct ScriptedKey {
    KeyPress key;
    bool isBreak;
    long atMs;
};

std::deque<ScriptedKey> script;
std::vector<PauseRecord> pauses;
long nowMs = 0;
std::uint64_t timeOfDay = 0;
bool breakSeen = false;
bool opened = false;
void (*readKeyObserver)() = nullptr;
void (*pauseObserver)() = nullptr;
void (*showObserver)() = nullptr;

// A break typed by now is seen, as the real device sees it when it reads the input.
void noticeBreak() {
    for (const ScriptedKey& k : script)
        if (k.atMs <= nowMs && k.isBreak) breakSeen = true;
}

} // namespace

void resetScriptedDevice() {
    script.clear();
    pauses.clear();
    nowMs = 0;
    timeOfDay = 0;
    breakSeen = false;
    opened = false;
    readKeyObserver = nullptr;
    pauseObserver = nullptr;
    showObserver = nullptr;
}

void typeKeys(const std::string& keys, long atMs) {
    for (unsigned char c : keys)
        script.push_back({KeyPress{c, 0}, false, atMs});
}

void typeExtendedKey(std::uint8_t scanCode, long atMs) {
    script.push_back({KeyPress{0, scanCode}, false, atMs});
}

void typeBreak(long atMs) {
    script.push_back({KeyPress{0, 0}, true, atMs});
}

long virtualNowMs() {
    return nowMs;
}
const std::vector<PauseRecord>& pauseLog() {
    return pauses;
}
void setTimeOfDay(std::uint64_t microseconds) {
    timeOfDay = microseconds;
}
int keysWaiting() {
    return static_cast<int>(script.size());
}
bool deviceWasOpened() {
    return opened;
}
void setReadKeyObserver(void (*observer)()) {
    readKeyObserver = observer;
}
void setPauseObserver(void (*observer)()) {
    pauseObserver = observer;
}
void setShowObserver(void (*observer)()) {
    showObserver = observer;
}

// ---- The device functions --------------------------------------------------------

void deviceOpen() {
    opened = true;
}

KeyPress deviceReadKey() {
    if (showObserver != nullptr) showObserver();
    if (readKeyObserver != nullptr) readKeyObserver();
    if (script.empty()) throw ScriptEnded{};
    ScriptedKey next = script.front();
    if (next.atMs > nowMs) nowMs = next.atMs; // the program waits for the key
    script.pop_front();
    if (next.isBreak) {
        breakSeen = true;
        return KeyPress{0, 0};
    }
    return next.key;
}

bool deviceBreakRequested() {
    noticeBreak();
    return breakSeen;
}

// A key typed at this very moment counts as typed after the drop (a replay types each key
// at the moment the program first waited for it, which may be right after a drop), unless
// a break ends the program: then every key typed by now goes.
void deviceDropKeys() {
    const long typedBy = breakSeen ? nowMs : nowMs - 1;
    while (!script.empty() && script.front().atMs <= typedBy)
        script.pop_front();
}

void devicePause(int milliseconds) {
    if (showObserver != nullptr) showObserver();
    if (pauseObserver != nullptr) pauseObserver();
    pauses.push_back({nowMs, milliseconds});
    const long deadline = nowMs + milliseconds;
    // A break pressed during the pause ends it at once.
    for (const ScriptedKey& k : script)
        if (k.isBreak && k.atMs > nowMs && k.atMs <= deadline) {
            nowMs = k.atMs;
            breakSeen = true;
            return;
        }
    nowMs = deadline;
}

void deviceBeep() {}

std::uint64_t deviceTimeOfDay() {
    return timeOfDay;
}

// The virtual clock: it moves only with pauses and with waits for keys typed later.
std::uint64_t deviceClockMs() {
    return std::uint64_t(nowMs);
}

void deviceExit(int status) {
    if (showObserver != nullptr) showObserver();
    // As the terminal device does: a game still running ends by a break.
    recordGameEnded(false);
    throw ProgramExit{status};
}
