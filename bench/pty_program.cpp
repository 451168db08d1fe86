// The pty session: forkpty, reading and modelling every byte, finding the program's
// waits from /proc, and its CPU time and memory.
#include "bench/pty_program.h"

#include "bench/common.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// Output that has stopped for this long, with the program blocked in a wait, has been
// shown in full: the pty hands the bytes on within microseconds. Without /proc's word
// on what the program does, a quiet of 30 ms must do instead.
constexpr double quietWithSyscall = 0.003;
constexpr double quietWithoutSyscall = 0.030;

std::string outputFolder;
int programsStarted = 0;

// Variables of the driver's own environment that the program does not inherit.
bool keptFromDriver(const std::string& name) {
    return !(name == "TERM" || name == "LANG" || name.rfind("LC_", 0) == 0 || name == "LINES" ||
             name == "COLUMNS" || name == "LD_PRELOAD" || name == "FAKETIME" || name == "TMUX");
}

} // namespace

// ---- Starting and ending -------------------------------------------------------------------

PtyProgram::PtyProgram(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (keptFromDriver(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    const bool termGiven =
        std::any_of(environment.begin(), environment.end(),
                    [](const std::string& e) { return e.rfind("TERM=", 0) == 0; });
    if (!termGiven) env.push_back("TERM=xterm-256color");
    env.push_back("LANG=C.UTF-8");
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    winsize size = {};
    size.ws_row = modelRows;
    size.ws_col = modelColumns;
    startedAt = now();
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) failRun(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
        execve(args[0], args.data(), envp.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    if (!outputFolder.empty()) {
        const std::string name = argv[0].substr(argv[0].rfind('/') + 1);
        char number[16];
        std::snprintf(number, sizeof number, "%03d-", ++programsStarted);
        dumpFd = open((outputFolder + "/" + number + name + ".out").c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
}

void keepOutputIn(const std::string& folder) {
    outputFolder = folder;
}

PtyProgram::~PtyProgram() {
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(master);
    if (dumpFd >= 0) close(dumpFd);
}

int PtyProgram::waitExit(double timeoutSeconds) {
    const double deadline = now() + timeoutSeconds;
    while (!reaped) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (now() >= deadline) return -1;
        pumpFor(0.01);
    }
    // What it wrote last, up to the hang-up.
    while (readOutput() == Output::read) {
    }
    if (waitDue) noteWait();
    return exitStatus;
}

// ---- Keys ------------------------------------------------------------------------------------

void PtyProgram::send(const std::string& bytes) {
    keyWaitSeenAt = -1; // the key ends the wait
    lastSentAt = now();
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        failRun("cannot write to the pty");
}

void PtyProgram::type(const std::string& bytes) {
    settle();
    send(bytes);
}

void PtyProgram::press(const std::string& bytes, double timeoutSeconds) {
    settle();
    const long before = waits;
    send(bytes);
    if (!pumpUntil([&](const TerminalModel&) { return waits > before; }, timeoutSeconds))
        failRun("no output after a key\n" + screenDump(model));
}

void PtyProgram::typeSlowly(const std::string& text, double gap) {
    for (char c : text) {
        pumpFor(gap);
        press(std::string(1, c));
    }
}

// ---- Output and waits ------------------------------------------------------------------------

PtyProgram::Output PtyProgram::readOutput() {
    std::uint8_t buffer[65536];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return Output::none;
    if (count <= 0) return Output::closed; // EIO once the program has closed the terminal
    lastDataAt = now();
    bytesRead += std::uint64_t(count);
    if (dumpFd >= 0 && write(dumpFd, buffer, std::size_t(count)) != count)
        failRun("cannot keep the output");
    if (onBytes) onBytes(buffer, std::size_t(count));
    feedCountingRewrites(buffer, std::size_t(count));
    waitDue = true;
    if (afterRead) afterRead(lastDataAt);
    return Output::read;
}

// Byte by byte, to see each glyph land: one that leaves its cell looking as it did is
// a rewrite. (Right after the last column the glyph lands on the next row; those few
// are not looked at.)
void PtyProgram::feedCountingRewrites(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int x = model.cursorColumn(), y = model.cursorRow();
        const bool placed = x < modelColumns;
        const std::uint64_t look = placed ? visibleLook(model.cell(x, y)) : 0;
        const std::uint64_t glyphs = model.bytesOf(ByteKind::glyphs);
        model.feed(bytes + i, 1);
        const std::uint64_t sent = model.bytesOf(ByteKind::glyphs) - glyphs;
        if (placed && sent > 0 && visibleLook(model.cell(x, y)) == look)
            rewrittenGlyphBytes += sent;
    }
}

void PtyProgram::noteWait() {
    waitDue = false;
    ++waits;
    if (onWait) onWait(model);
    model.markWait();
}

bool PtyProgram::pumpUntil(const Predicate& done, double timeoutSeconds) {
    const double deadline = now() + timeoutSeconds;
    if (done && done(model)) return true;
    const double quiet = syscallKnown ? quietWithSyscall : quietWithoutSyscall;
    for (;;) {
        // Short steps while a wait may be due, and often enough besides to see the
        // program go from a pause to waiting for a key without a byte between.
        double wait = std::min(deadline - now(), waitDue ? 0.001 : 0.005);
        if (wait < 0) wait = 0;
        pollfd fd = {master, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(std::ceil(wait * 1000)));
        if (ready < 0 && errno != EINTR) failRun("poll failed");
        if (ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (readOutput() == Output::closed) return done && done(model);
            if (done && done(model)) return true;
            continue;
        }
        if (waitDue && now() - lastDataAt >= quiet && blocked() != Blocked::running) noteWait();
        if (done && done(model)) return true;
        if (now() >= deadline) return false;
    }
}

void PtyProgram::pumpFor(double seconds) {
    pumpUntil(nullptr, seconds);
}

void PtyProgram::settle() {
    if (!pumpUntil([this](const TerminalModel&) { return !waitDue; }, 10))
        failRun("the program never stopped writing\n" + screenDump(model));
}

void PtyProgram::drain() {
    const double from = now();
    const double quiet = syscallKnown ? quietWithSyscall : quietWithoutSyscall;
    const bool drained = pumpUntil(
        [&](const TerminalModel&) {
            return now() - std::max(from, lastDataAt) >= quiet && blocked() != Blocked::running;
        },
        10);
    if (!drained) failRun("the program never stopped writing\n" + screenDump(model));
    if (waitDue) noteWait();
}

void PtyProgram::expect(const Predicate& done, double timeoutSeconds, const std::string& what) {
    if (!pumpUntil(done, timeoutSeconds))
        failRun("waited in vain for " + what + "\n" + screenDump(model));
}

void PtyProgram::expectKeyWait(const Predicate& done, double timeoutSeconds,
                               const std::string& what) {
    expect([&](const TerminalModel& m) { return waitsForKey() && done(m); }, timeoutSeconds, what);
}

// A program that has just left a pause may be blocked for input already while the screen
// it wrote on the way is still in the pty: the wait counts once it has lasted the quiet
// time, so that those bytes are in.
bool PtyProgram::waitsForKey() const {
    const Blocked state = blocked();
    if (state != Blocked::keyWait && state != Blocked::unknown) {
        keyWaitSeenAt = -1;
        return false;
    }
    const double at = now();
    if (keyWaitSeenAt < 0) keyWaitSeenAt = at;
    const double quiet = syscallKnown ? quietWithSyscall : quietWithoutSyscall;
    return atWait() && at - keyWaitSeenAt >= quiet && at - lastDataAt >= quiet;
}

// ---- /proc ---------------------------------------------------------------------------------

// The system call the program is blocked in, and whether it waits with a timeout: poll
// and epoll_wait take one in milliseconds (-1: none), select and ppoll a pointer (none:
// null). A blocking read waits for input. Numbers are x86-64's.
Blocked PtyProgram::blocked() const {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(file >> first)) {
        syscallKnown = false;
        return Blocked::unknown;
    }
    if (first == "running") return Blocked::running;
    unsigned long long args[6] = {};
    for (unsigned long long& arg : args) {
        std::string hex;
        if (!(file >> hex)) return Blocked::unknown;
        arg = std::stoull(hex, nullptr, 16);
    }
    const auto untimedInt = [](unsigned long long timeout) {
        return (timeout & 0xFFFFFFFFull) == 0xFFFFFFFFull;
    };
    switch (std::stoi(first)) {
    case 0: return Blocked::keyWait;                                              // read
    case 7: return untimedInt(args[2]) ? Blocked::keyWait : Blocked::timedWait;   // poll
    case 23:                                                                      // select
    case 270: return args[4] == 0 ? Blocked::keyWait : Blocked::timedWait;        // pselect6
    case 271: return args[2] == 0 ? Blocked::keyWait : Blocked::timedWait;        // ppoll
    case 232:                                                                     // epoll_wait
    case 281: return untimedInt(args[3]) ? Blocked::keyWait : Blocked::timedWait; // epoll_pwait
    case 34:                                                                      // pause
    case 130: return Blocked::keyWait;                                            // rt_sigsuspend
    case 35:                                                                      // nanosleep
    case 230: return Blocked::timedWait;                                          // clock_nanosleep
    default: return Blocked::running;
    }
}

CpuReading PtyProgram::cpu() const {
    CpuReading reading;
    reading.at = now();
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) failRun("cannot read /proc/PID/stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // After the name: state is field 3, utime 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stod(field);
        if (index == 15) stime = std::stod(field);
    }
    reading.ticksSeconds = (utime + stime) / double(sysconf(_SC_CLK_TCK));
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double runNs = 0;
    if (sched >> runNs) reading.runSeconds = runNs * 1e-9;
    return reading;
}

long PtyProgram::peakMemoryKb() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    failRun("no VmHWM in /proc/PID/status");
}

// ---- Reading the screen --------------------------------------------------------------------

std::string textAt(const TerminalModel& model, int row, int column, int count) {
    std::string text;
    for (int x = column; x < column + count && x < modelColumns; ++x)
        appendUtf8(text, model.cell(x, row).glyph);
    return text;
}

std::string screenDump(const TerminalModel& model) {
    std::string dump;
    for (int y = 0; y < modelRows; ++y) {
        std::string row = model.rowText(y);
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        char label[8];
        std::snprintf(label, sizeof label, "%2d|", y + 1);
        dump += label + row + "\n";
    }
    char cursor[48];
    std::snprintf(cursor, sizeof cursor, "cursor (%d, %d)\n", model.cursorColumn() + 1,
                  model.cursorRow() + 1);
    return dump + cursor;
}

} // namespace bench
