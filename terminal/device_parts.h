// What the parts of the terminal device share: the modes and signals, the input, and
// the device functions with the writer's state. Used by device.cpp, modes.cpp and input.cpp only.
#pragma once

#include "console/device.h"
#include "terminal/writer.h"

#include <csignal>
#include <cstdint>

// ---- Modes, signals and output (modes.cpp) ----------------------------------------------

// Set by the signal handlers; the device acts on them between its waits.
extern volatile std::sig_atomic_t interruptSignalled;
extern volatile std::sig_atomic_t resizeSignalled;
extern volatile std::sig_atomic_t stopSignalled;
extern volatile std::sig_atomic_t continueSignalled;
extern volatile std::sig_atomic_t terminationSignal;
// Set once the device has begun to end the process: any further signal ends it at once.
extern volatile std::sig_atomic_t endingStarted;
// Written by the handlers so that a wait wakes; read end polled beside the input.
extern int wakePipe[2];
// Bytes that hand the terminal back (attributes, cursor, alternate screen), ready for
// the handlers, which cannot format anything.
extern TerminalOutput handBackBytes;

// Reads the modes the terminal has now, to give them back at the end.
bool saveTerminalModes();
// Raw input (every byte as typed, no signals from keys) and no output processing.
bool applyGameModes();
// The modes as they were found; safe in a signal handler.
void restoreTerminalModes();
// The wake pipe and every handler; false (errno telling why) when one cannot be had.
bool installSignalHandlers();
// Stops the process as SIGTSTP would, once the caller has handed the terminal back.
void stopProcess();

// The ending begun to hand the terminal back for a stop is over: the game goes on, and a
// later ending waits for the terminal as long as the first did.
void callOffEnding();
// Sends what is in `out` to the terminal. Once the game is ending it waits only a short
// while for a terminal that does not read, then drops the rest.
void flushOutput(TerminalOutput& out);
// The terminal for output, opened on its own so that it can be written without blocking.
void openOutput();

// ---- Input (input.cpp) ---------------------------------------------------------------

// In an 8-bit locale, what each byte 128-255 typed stands for.
void prepareEightBitInput();
bool keyQueued();
KeyPress takeKey();
void dropKeys();
// Waits for input, a signal or the deadline (ns on the game's clock; -1 none, 0 only a
// look) and takes in what came.
void serviceInput(std::int64_t deadlineNs);
std::int64_t gameClockNs();
// True once Ctrl-C has been typed (or SIGINT came); the game ends at its next step.
extern bool breakRequested;
// True once Ctrl-L has been typed; the whole screen is painted again at the next showing.
extern bool repaintRequested;

// ---- The device (device.cpp) ---------------------------------------------------------

// Acts on the signals that came since the last call.
void handleSignals();
[[noreturn]] void leave(int status);
[[noreturn]] void fail(const char* what);
