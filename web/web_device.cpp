// The web device: the page (web/page.js) paints the cell buffer on a canvas at every
// show, puts what changed into its live region as sentences, and hands its keys in here;
// key reads and pauses wait through ASYNCIFY, the only points where the program gives
// the browser its turn.
#include "web/browser_keys.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/device.h"
#include "speech/screen_speech.h"
#include "web/vga_font.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>

namespace {

// ---- State ------------------------------------------------------------------------------

// Typed keys not yet read: room for a long paste; keys beyond it are dropped.
constexpr int keyQueueCapacity = 8192;
KeyPress keyQueue[keyQueueCapacity];
int keyQueueHead = 0;
int keyQueueCount = 0;
bool breakRequested = false;
// True while the program waits for a key, so that a typed key wakes it.
bool waitingForKey = false;

// A pause that starts this soon after the previous one ended continues its timeline.
constexpr double pauseChainWindowMs = 100;
double lastPauseDeadlineMs = 0;
bool pauseMayChain = false;

// The page writes a key event's `key` and `code` here, NUL-terminated UTF-8, before webKeyDown.
char eventKey[64];
char eventCode[64];

// Where ASYNCIFY keeps the waiting call stack: this one buffer for every wait, in place
// of the runtime's malloc and free at each (12 bytes of header, then the stack).
alignas(16) std::uint8_t asyncifySaveArea[12 + 8192];

// The screen as last shown, and what a screen reader is to say of the next show.
ScreenCell shownScreen[screenCells];
SpokenText spoken;

// ---- The page's side ---------------------------------------------------------------

// Hands the page the font, the glyph table and the key buffers, as views of memory, and
// gives ASYNCIFY its save area.
EM_JS(void, pageOpen,
      (const void* font, const void* glyphs, char* key, char* code, void* area, int areaSize), {
          Asyncify.allocateData = function() {
              Asyncify.setDataHeader(area, area + 12, areaSize - 12);
              Asyncify.setDataRewindFunc(area);
              return area;
          };
          var freeHeap = _free;
          _free = function(pointer) {
              if (pointer != area) freeHeap(pointer);
          };
          Module.veltranoOpen({
              font : HEAPU8.subarray(font, font + 4096),
              glyphs : HEAPU32.subarray(glyphs >> 2, (glyphs >> 2) + 256),
              key : HEAPU8.subarray(key, key + 64),
              code : HEAPU8.subarray(code, code + 64)
          });
      });
EM_JS(void, pageShow, (const void* cells, int x, int y),
      { Module.veltranoShow(HEAPU8.subarray(cells, cells + 4000), x, y); });
// Sleeps until the page wakes the program (a key) or `milliseconds` pass (never when negative).
EM_JS(void, pageWait, (double milliseconds), {
    return Asyncify.handleSleep(function(wakeUp) { Module.veltranoWait(milliseconds, wakeUp); });
});
// Sentences in code page 437 for the live region.
EM_JS(void, pageSpeak, (const char* text, int length),
      { Module.veltranoSpeak(HEAPU8.subarray(text, text + length)); });
EM_JS(void, pageEnd, (int status), { Module.veltranoEnd(status); });
EM_JS(void, pageBeep, (), { Module.veltranoBeep(); });
EM_JS(double, pageDateNow, (), { return Date.now(); });

void showScreen() {
    pageShow(cellBuffer, cursorX, cursorY);
    speakScreenChange(shownScreen, cellBuffer, spoken);
    if (spoken.length > 0) pageSpeak(spoken.text, spoken.length);
    std::memcpy(shownScreen, cellBuffer, sizeof shownScreen);
}

// What the page must do with the event it handed in: bit 0, keep it from the browser;
// bit 1, wake the program.
constexpr int keyTaken = 1, wakeProgram = 2;

int queueKey(BrowserKey key) {
    if (key.kind == BrowserKeyKind::none) return 0;
    if (key.kind == BrowserKeyKind::breakKey) {
        breakRequested = true;
        return keyTaken | wakeProgram;
    }
    if (keyQueueCount < keyQueueCapacity) {
        keyQueue[(keyQueueHead + keyQueueCount) % keyQueueCapacity] = key.press;
        ++keyQueueCount;
    }
    return keyTaken | (waitingForKey ? wakeProgram : 0);
}

} // namespace

// ---- What the page calls ---------------------------------------------------------------

extern "C" {

// A keydown: modifiers bit 0 Ctrl, 1 Alt, 2 Shift, 3 Meta.
EMSCRIPTEN_KEEPALIVE int webKeyDown(int modifiers) {
    BrowserKeyEvent event{eventKey, eventCode};
    event.ctrl = (modifiers & 1) != 0;
    event.alt = (modifiers & 2) != 0;
    event.shift = (modifiers & 4) != 0;
    event.meta = (modifiers & 8) != 0;
    return queueKey(browserKeyPress(event));
}

// One character of text from an on-screen keyboard, a paste or a composition.
EMSCRIPTEN_KEEPALIVE int webTypeCharacter(int codePoint) {
    return queueKey(browserTextKey(static_cast<char32_t>(codePoint)));
}

} // extern "C"

// ---- The device functions ----------------------------------------------------------------

void deviceOpen() {
    pageOpen(vgaFont, cp437Glyphs, eventKey, eventCode, asyncifySaveArea,
             static_cast<int>(sizeof asyncifySaveArea));
}

KeyPress deviceReadKey() {
    pauseMayChain = false;
    showScreen();
    for (;;) {
        if (breakRequested) return KeyPress{0, 0};
        if (keyQueueCount > 0) {
            const KeyPress key = keyQueue[keyQueueHead];
            keyQueueHead = (keyQueueHead + 1) % keyQueueCapacity;
            --keyQueueCount;
            return key;
        }
        waitingForKey = true;
        pageWait(-1);
        waitingForKey = false;
    }
}

bool deviceBreakRequested() {
    return breakRequested;
}

void deviceDropKeys() {
    keyQueueCount = 0;
}

void devicePause(int milliseconds) {
    // The pause runs from the moment its screen is painted, so none looks short.
    showScreen();
    const double now = emscripten_get_now();
    // Back-to-back pauses (a countdown) keep to one timeline, so they do not drift.
    const bool chained = pauseMayChain && now >= lastPauseDeadlineMs &&
                         now - lastPauseDeadlineMs < pauseChainWindowMs;
    const double deadline = (chained ? lastPauseDeadlineMs : now) + milliseconds;
    for (;;) {
        const double left = deadline - emscripten_get_now();
        if (breakRequested || left <= 0) break;
        pageWait(left);
    }
    lastPauseDeadlineMs = deadline;
    pauseMayChain = !breakRequested;
}

void deviceBeep() {
    pageBeep();
}

std::uint64_t deviceTimeOfDay() {
    return static_cast<std::uint64_t>(pageDateNow()) * 1000;
}

std::uint64_t deviceClockMs() {
    return static_cast<std::uint64_t>(emscripten_get_now());
}

void deviceExit(int status) {
    showScreen();
    pageEnd(status);
    emscripten_force_exit(status);
}
