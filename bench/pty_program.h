// A program run on an 80 x 25 pseudo-terminal: every byte it sends is read, counted and
// fed to a terminal model, and each of its waits (its output drained, the program
// blocked in the kernel) is found and handed on with the screen it leaves.
#pragma once

#include "tests/model/terminal_model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

using Predicate = std::function<bool(const TerminalModel&)>;

struct CpuReading {
    double ticksSeconds = 0; // utime + stime of /proc/PID/stat, counted in clock ticks
    double runSeconds = 0;   // time on the CPU from /proc/PID/schedstat, counted in ns
    double at = 0;
};

// What the program is doing, from /proc/PID/syscall.
enum class Blocked {
    running,   // on the CPU, or in a call that is not a wait
    timedWait, // waiting with a timeout: a pause
    keyWait,   // waiting for input without a timeout
    unknown,   // the kernel does not say
};

class PtyProgram {
  public:
    // Runs argv[0] with the driver's environment less the terminal's and the preloads'
    // variables, then TERM=xterm-256color and LANG=C.UTF-8, then `environment`.
    PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Sends the bytes as one keystroke, now.
    void send(const std::string& bytes);
    // Waits for the screen to settle, then sends the bytes.
    void type(const std::string& bytes);
    // Sends the bytes, then waits for the wait that follows the output they cause.
    void press(const std::string& bytes, double timeoutSeconds = 10);
    // Types the text one key at a time, `gap` seconds apart, each key after the last
    // one's output.
    void typeSlowly(const std::string& text, double gap);

    // Reads output until `done` holds (true) or the time is up (false).
    bool pumpUntil(const Predicate& done, double timeoutSeconds);
    void pumpFor(double seconds);
    // Reads until the last output has been followed by a wait.
    void settle();
    // Reads until nothing has come for a moment from now on and the program is blocked:
    // for output the program has written but the pty may not have handed on yet.
    void drain();
    void expect(const Predicate& done, double timeoutSeconds, const std::string& what);
    // Until the program waits for a key with its screen out and `done` holds.
    void expectKeyWait(const Predicate& done, double timeoutSeconds, const std::string& what);

    // The exit status, or -1 if the program is still running after the timeout.
    int waitExit(double timeoutSeconds);

    Blocked blocked() const;
    // The output so far has been followed by a wait.
    bool atWait() const { return !waitDue; }
    // At a wait for input that has lasted a moment with nothing more to read; where the
    // kernel does not say, any wait.
    bool waitsForKey() const;
    CpuReading cpu() const;
    long peakMemoryKb() const;

    pid_t pid = -1;
    TerminalModel model;
    double startedAt = 0;
    double lastSentAt = 0;
    double lastDataAt = 0;
    std::uint64_t bytesRead = 0;
    // Glyph bytes sent to cells that looked the same before.
    std::uint64_t rewrittenGlyphBytes = 0;
    long waits = 0;
    // Called with every block of bytes read, then after it with its time.
    std::function<void(const std::uint8_t*, std::size_t)> onBytes;
    std::function<void(double)> afterRead;
    // Called at every wait with the screen the program left.
    std::function<void(const TerminalModel&)> onWait;

  private:
    enum class Output { read, none, closed };
    Output readOutput();
    void feedCountingRewrites(const std::uint8_t* bytes, std::size_t count);
    void noteWait();

    int master = -1;
    int dumpFd = -1;
    bool reaped = false;
    int exitStatus = -1;
    bool waitDue = false;
    mutable bool syscallKnown = true;  // /proc/PID/syscall can be read
    mutable double keyWaitSeenAt = -1; // when the program was first seen in its wait for input
};

// From now on every program's output also goes to a file of its own in that folder,
// numbered in the order the programs start, for a look at what was sent.
void keepOutputIn(const std::string& folder);

// The glyphs of `count` cells of a row from a column (all 0-based), in UTF-8.
std::string textAt(const TerminalModel& model, int row, int column, int count);
// The screen's rows and the cursor, for a failure message.
std::string screenDump(const TerminalModel& model);

} // namespace bench
