// The terminal's input: raw bytes read as they come, decoded into PC keys and queued;
// the waits for input, signals and deadlines; and the clocks they run on.
#include "console/cp437.h"
#include "terminal/device_parts.h"
#include "terminal/kernel_clock.h"
#include "terminal/key_decoder.h"
#include "terminal/record_socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <ctime>
#include <cwchar>
#include <poll.h>
#include <unistd.h>

bool breakRequested = false;
bool repaintRequested = false;

namespace {

// How long an ESC waits for the rest of a sequence before it counts as the Esc key, and
// a terminal's string for its next byte before it is given up.
constexpr std::int64_t escapeDelayNs = 25'000'000;
// The kernel may end a poll up to 0.1 % of its timeout late, 3.3 ms on a countdown step.
// A long wait therefore ends a little early, and the short one after it meets the deadline.
constexpr std::int64_t longWaitNs = 50'000'000;
// The terminal went away (end of input, a read error, a hang-up): as if by SIGHUP.
constexpr int terminalGoneStatus = 128 + SIGHUP;

KeyDecoder decoder;
std::uint8_t eightBitInput[128];
std::int64_t escapeDeadlineNs = 0;

// Typed keys not yet read. Room for a long paste; keys beyond it are dropped, so
// the earliest typed are the ones kept.
constexpr int keyQueueCapacity = 8192;
KeyPress keyQueue[keyQueueCapacity];
int keyQueueHead = 0;
int keyQueueCount = 0;
// Keys were dropped while the decoder was inside a sequence: what it makes of the
// sequence when its rest comes was typed before the drop, and goes too.
bool droppingSequence = false;

// ---- Clocks ------------------------------------------------------------------------------

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec timespecOf(std::int64_t ns) {
    return timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

// The C library's wait (which libfaketime replaces in the tests): waitNs, or none when
// it is -1. On a 32-bit system built with 64-bit time, glibc 2.36's fortified ppoll hands
// the 64-bit timespec to the 32-bit call, which loses its nanoseconds (a wait under a
// second ends at once); there the wait is poll's, in milliseconds rounded up.
int libraryPoll(pollfd* fds, int count, std::int64_t waitNs) {
    if constexpr (sizeof(time_t) > sizeof(long)) {
        const std::int64_t ms = waitNs < 0 ? -1 : (waitNs + 999'999) / 1'000'000;
        return poll(fds, count, static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
    } else {
        const timespec timeout = timespecOf(waitNs < 0 ? 0 : waitNs);
        return ppoll(fds, count, waitNs < 0 ? nullptr : &timeout, nullptr);
    }
}

// ---- Keys ---------------------------------------------------------------------------------

void queueKeys(DecodedKeys keys) {
    if (keys.breakPressed) breakRequested = true;
    if (keys.repaintPressed) repaintRequested = true;
    if (droppingSequence) {
        keys.count = 0;
        droppingSequence = decoder.stage != KeyDecoderStage::ground;
    }
    for (int i = 0; i < keys.count; ++i) {
        if (keyQueueCount == keyQueueCapacity) return;
        keyQueue[(keyQueueHead + keyQueueCount) % keyQueueCapacity] = keys.keys[i];
        ++keyQueueCount;
    }
}

[[noreturn]] void terminalGone() {
    leave(terminalGoneStatus);
}

void readInput() {
    std::uint8_t bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count == 0) terminalGone();
    if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        terminalGone();
    }
    for (ssize_t i = 0; i < count; ++i)
        queueKeys(decodeKeyByte(decoder, bytes[i]));
    if (keyDecoderAwaitsMore(decoder)) escapeDeadlineNs = kernelClockNs() + escapeDelayNs;
}

bool inputWaiting() {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

void drainWakePipe() {
    char bytes[64];
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

// ---- Clock and queue ------------------------------------------------------------------------

std::int64_t gameClockNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return nanoseconds(now);
}

void prepareEightBitInput() {
    for (int byte = 128; byte < 256; ++byte) {
        const char text = static_cast<char>(byte);
        wchar_t character = 0;
        std::mbstate_t state = {};
        int cp437 = -1;
        if (mbrtowc(&character, &text, 1, &state) == 1) cp437 = cp437FromUnicode(character);
        eightBitInput[byte - 128] = static_cast<std::uint8_t>(cp437 > 0 ? cp437 : 0);
    }
    decoder.eightBitToCp437 = eightBitInput;
}

bool keyQueued() {
    return keyQueueCount > 0;
}

KeyPress takeKey() {
    const KeyPress key = keyQueue[keyQueueHead];
    keyQueueHead = (keyQueueHead + 1) % keyQueueCapacity;
    --keyQueueCount;
    return key;
}

// What the terminal has sent but not yet been read is read and dropped too, through the
// decoder: a report or a key's sequence caught half read is then still swallowed whole
// when its rest comes, and a Ctrl-C among the bytes is still the break. (Bounded, for a
// terminal that never stops sending.)
void dropKeys() {
    for (int reads = 0; reads < 64 && inputWaiting(); ++reads)
        readInput();
    keyQueueCount = 0;
    droppingSequence = decoder.stage != KeyDecoderStage::ground;
}

// ---- Waiting ------------------------------------------------------------------------------

void serviceInput(std::int64_t deadlineNs) {
    const bool signalled = resizeSignalled != 0 || stopSignalled != 0 || continueSignalled != 0;
    handleSignals();
    // A break or a signal that came while output was under way (its wake-up taken by that
    // wait): the caller shows what it changed (a resize repaints) before any wait.
    if (breakRequested || signalled) return;
    const bool escapePending = keyDecoderAwaitsMore(decoder);
    if (escapePending && kernelClockNs() >= escapeDeadlineNs) {
        // Only a silent terminal settles a sequence: bytes already waiting (sent while
        // the program was busy with the keys before them) are its rest, read first.
        if (inputWaiting()) return readInput();
        queueKeys(decodeKeyTimeout(decoder));
        return; // the caller looks at what the silence settled before waiting again
    }
    // The class record's socket is watched too (its acks), and its next connection
    // attempt, about once a second, is a deadline of its own.
    short recordEvents = 0;
    const int recordFd = recordSocketWaitFd(recordEvents);
    pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}, {recordFd, recordEvents, 0}};
    int ready = 0;
    const std::int64_t now = gameClockNs();
    std::int64_t waitNs = deadlineNs < 0 ? -1 : deadlineNs > now ? deadlineNs - now : 0;
    const std::int64_t retryNs = recordSocketRetryNs();
    if (retryNs >= 0) {
        const std::int64_t untilRetryNs = retryNs > now ? retryNs - now : 0;
        if (waitNs < 0 || untilRetryNs < waitNs) waitNs = untilRetryNs;
    }
    if (escapePending) {
        // The rest of a sequence, on the kernel's clock; a pause's deadline is looked at
        // again when it has come or gone.
        std::int64_t escapeWaitNs = escapeDeadlineNs - kernelClockNs();
        if (escapeWaitNs < 0) escapeWaitNs = 0;
        if (waitNs == 0) escapeWaitNs = 0;
        ready = kernelPoll(fds, 3, escapeWaitNs);
    } else {
        if (waitNs > longWaitNs) waitNs -= waitNs / 500;
        ready = libraryPoll(fds, 3, waitNs);
    }
    if (ready < 0) {
        if (errno == EINTR) return handleSignals();
        fail("cannot wait for input");
    }
    if (fds[1].revents != 0) drainWakePipe();
    if (fds[2].revents != 0 || (retryNs >= 0 && gameClockNs() >= retryNs)) recordSocketService();
    if ((fds[0].revents & POLLIN) != 0)
        readInput();
    else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        terminalGone();
    handleSignals();
}
