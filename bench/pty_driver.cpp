// The benchmark driver: runs the game, and the ncursesw baseline, in a pseudo-terminal
// of 80 x 25 under TERM=xterm-256color, types fixed scripts with realistic gaps, counts
// and models every byte that comes back, reads CPU and memory from /proc, and writes
// the figures as a Markdown table.
#include "tests/model/terminal_model.h"
#include "content/question_bank.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using bench::TerminalModel;

// ---- Time and small helpers -------------------------------------------------------------

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

[[noreturn]] void failRun(const std::string& what) {
    throw std::runtime_error(what);
}

// The glyphs of `count` cells of a row from a column (all 0-based), in UTF-8.
std::string textAt(const TerminalModel& model, int row, int column, int count) {
    std::string text;
    for (int x = column; x < column + count && x < bench::modelColumns; ++x)
        bench::appendUtf8(text, model.cell(x, row).glyph);
    return text;
}

std::string screenDump(const TerminalModel& model) {
    std::string dump;
    for (int y = 0; y < bench::modelRows; ++y) {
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

// ---- Floor and repaint: what the screen changed at every wait ---------------------------

// The terminal's state at each wait for input or time, when the game's output has
// gone quiet. The floor counts the UTF-8 bytes of the glyphs of the cells whose look
// changed since the last wait; the repaint counts those of all 2,000 cells.
struct PhaseTotals {
    std::string name;
    std::uint64_t bytes = 0;
    std::uint64_t floor = 0;
    std::uint64_t repaint = 0;
    long waits = 0;
};

class WaitAccounting {
  public:
    WaitAccounting() {
        const std::uint64_t blank = bench::visibleLook(bench::Cell{});
        for (auto& screen : previous)
            std::fill(std::begin(screen), std::end(screen), blank);
        phases.push_back(PhaseTotals{"start"});
    }

    void beginPhase(const std::string& name) { phases.push_back(PhaseTotals{name}); }
    void addBytes(const std::uint8_t* bytes, std::size_t count) {
        phases.back().bytes += count;
        tail.append(reinterpret_cast<const char*>(bytes), count);
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }

    void snapshot(const TerminalModel& model) {
        std::uint64_t* last = previous[model.onAlternateScreen() ? 1 : 0];
        const bench::Cell* cells = model.cells();
        PhaseTotals& phase = phases.back();
        for (int i = 0; i < bench::modelCells; ++i) {
            const int length = bench::utf8Length(cells[i].glyph);
            const std::uint64_t look = bench::visibleLook(cells[i]);
            if (look != last[i]) phase.floor += length;
            phase.repaint += length;
            last[i] = look;
        }
        ++phase.waits;
        // ncurses ends every update with the terminal's attributes back to normal.
        const std::string reset = "\x1b[39;49m\x1b(B\x1b[m";
        if (tail.size() >= reset.size() &&
            tail.compare(tail.size() - reset.size(), reset.size(), reset) == 0)
            ++resetsAtEnd;
        tail.clear();
    }

    PhaseTotals total() const {
        PhaseTotals sum{"total"};
        for (const PhaseTotals& phase : phases) {
            sum.bytes += phase.bytes;
            sum.floor += phase.floor;
            sum.repaint += phase.repaint;
            sum.waits += phase.waits;
        }
        return sum;
    }

    std::vector<PhaseTotals> phases;
    long resetsAtEnd = 0;

  private:
    std::uint64_t previous[2][bench::modelCells];
    std::string tail; // the last bytes since the last wait
};

// ---- A program in a pseudo-terminal ------------------------------------------------------

struct CpuReading {
    double ticksSeconds = 0; // utime + stime of /proc/PID/stat, counted in clock ticks
    double runSeconds = 0;   // time on the CPU from /proc/PID/schedstat, counted in ns
    double at = 0;
};

using Predicate = std::function<bool(const TerminalModel&)>;

// Output quieter than this marks a wait: the program has shown its screen and blocks.
constexpr double quietSeconds = 0.030;

class PtyProgram {
  public:
    PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "TERM" || name == "LANG" || name.rfind("LC_", 0) == 0 || name == "LINES" ||
                name == "COLUMNS" || name == "LD_PRELOAD" || name == "FAKETIME" || name == "TMUX")
                continue;
            env.push_back(entry);
        }
        const bool termGiven =
            std::any_of(environment.begin(), environment.end(),
                        [](const std::string& e) { return e.rfind("TERM=", 0) == 0; });
        if (!termGiven) env.push_back("TERM=xterm-256color");
        env.push_back("LANG=C.UTF-8");
        for (const std::string& entry : environment)
            env.push_back(entry);
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        winsize size = {};
        size.ws_row = bench::modelRows;
        size.ws_col = bench::modelColumns;
        startedAt = now();
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid < 0) failRun(std::string("forkpty: ") + std::strerror(errno));
        if (pid == 0) {
            execve(args[0], args.data(), envp.data());
            std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }

    ~PtyProgram() {
        if (!reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
    }

    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Waits for the program's screen to settle, then sends the bytes as one keystroke.
    void type(const std::string& bytes) {
        settle();
        sendNow(bytes);
    }

    void sendNow(const std::string& bytes) {
        lastSentAt = now();
        if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            failRun("cannot write to the pty");
    }

    // Types text one key at a time, `gap` seconds apart.
    void typeSlowly(const std::string& text, double gap) {
        for (char c : text) {
            pumpFor(gap);
            type(std::string(1, c));
        }
    }

    // Reads output until `done` holds after a read (true) or the time is up (false).
    bool pumpUntil(const Predicate& done, double timeoutSeconds) {
        const double deadline = now() + timeoutSeconds;
        if (done && done(model)) return true;
        for (;;) {
            double wait = deadline - now();
            if (snapshotDue) wait = std::min(wait, lastDataAt + quietSeconds - now());
            if (wait < 0) wait = 0;
            pollfd fd = {master, POLLIN, 0};
            const int ready = poll(&fd, 1, static_cast<int>(std::ceil(wait * 1000)));
            if (ready < 0 && errno != EINTR) failRun("poll failed");
            if (ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (readOutput() == Output::closed) return done && done(model);
                if (done && done(model)) return true;
                continue;
            }
            if (snapshotDue && now() - lastDataAt >= quietSeconds) {
                accounting.snapshot(model);
                model.markWait();
                snapshotDue = false;
                if (done && done(model)) return true;
            }
            if (now() >= deadline) return false;
        }
    }

    void pumpFor(double seconds) { pumpUntil(nullptr, seconds); }

    // Reads until the output has been quiet for a moment, so the last wait is counted.
    void settle() {
        while (snapshotDue)
            pumpUntil([this](const TerminalModel&) { return !snapshotDue; }, 1.0);
    }

    void expect(const Predicate& done, double timeoutSeconds, const std::string& what) {
        if (!pumpUntil(done, timeoutSeconds))
            failRun("waited in vain for " + what + "\n" + screenDump(model));
    }

    // The exit status, or -1 if the program is still running after the timeout.
    int waitExit(double timeoutSeconds) {
        const double deadline = now() + timeoutSeconds;
        while (!reaped) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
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
        if (snapshotDue) accounting.snapshot(model);
        snapshotDue = false;
        return exitStatus;
    }

    CpuReading cpu() const {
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

    long peakMemoryKb() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        failRun("no VmHWM in /proc/PID/status");
    }

    pid_t pid = -1;
    TerminalModel model;
    WaitAccounting accounting;
    double startedAt = 0;
    double lastSentAt = 0;
    double lastDataAt = 0;
    std::uint64_t bytesRead = 0;
    // Called after every read with its time, for time stamps of what changed on screen.
    std::function<void(double)> afterRead;

  private:
    enum class Output { read, none, closed };

    Output readOutput() {
        std::uint8_t buffer[65536];
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) return Output::none;
        if (count <= 0) return Output::closed; // EIO once the program has closed the terminal
        lastDataAt = now();
        bytesRead += std::uint64_t(count);
        accounting.addBytes(buffer, std::size_t(count));
        model.feed(buffer, std::size_t(count));
        snapshotDue = true;
        if (afterRead) afterRead(lastDataAt);
        return Output::read;
    }

    int master = -1;
    bool reaped = false;
    int exitStatus = -1;
    bool snapshotDue = false;
};

// ---- The game's screens, as the driver recognises them ---------------------------------

const std::string gameName = "Ann Lee";

bool namePromptShown(const TerminalModel& m) {
    return textAt(m, 11, 0, 18) == "What is your name?" && m.cursorColumn() == 0 &&
           m.cursorRow() == 12;
}

bool nameConfirmationShown(const TerminalModel& m) {
    const int length = int(gameName.size()) + 2;
    return textAt(m, 11, 0, length) == gameName + "? " && m.cursorColumn() == length &&
           m.cursorRow() == 11;
}

bool menuShown(const TerminalModel& m) {
    return textAt(m, 8, 24, 16) == "1...Instructions" && textAt(m, 12, 24, 8) == "5...Quit" &&
           m.cursorColumn() == 0 && m.cursorRow() == 13;
}

constexpr int questionRow = 19; // 0-based row 20
constexpr int questionColumn = 13;
const std::string questionLead = "What is the capital of ";

// The state asked about, once the question stands with the cursor after it.
std::optional<std::string> questionAsked(const TerminalModel& m) {
    const std::string row = textAt(m, questionRow, questionColumn, 80 - questionColumn);
    if (row.rfind(questionLead, 0) != 0) return std::nullopt;
    const std::size_t end = row.find("? ", questionLead.size());
    if (end == std::string::npos) return std::nullopt;
    if (m.cursorRow() != questionRow || m.cursorColumn() != questionColumn + int(end) + 2)
        return std::nullopt;
    return row.substr(questionLead.size(), end - questionLead.size());
}

std::string capitalOf(const std::string& state) {
    for (const StateCapital& row : stateCapitals)
        if (state == row.state) return row.capital;
    failRun("the question asks for an unknown state: " + state);
}

// The verdicts of the game and of the contest at its goal, right first.
const std::string verdicts[][2] = {{"You may pass !!", "You are not going anywhere !!"},
                                   {"Right !! THUNDERGRUMBLES grumbles...", "Wrong !! "}};

bool verdictShown(const TerminalModel& m, bool right) {
    for (const auto& pair : verdicts) {
        const std::string& verdict = pair[right ? 0 : 1];
        if (textAt(m, questionRow, questionColumn, int(verdict.size())) == verdict) return true;
    }
    return false;
}

bool victoryShown(const TerminalModel& m) {
    const std::string notice = "Press any key to return to the menu";
    return textAt(m, 23, 22, int(notice.size())) == notice;
}

bool baselineScreenShown(const TerminalModel& m) {
    return textAt(m, 24, 70, 10) == "0123456789" && m.cursorColumn() == 0 && m.cursorRow() == 12;
}

// Asks, answers (wrongly in lower case when `right` is false), and waits for the verdict.
void answerQuestion(PtyProgram& game, bool right, double thinkSeconds, double keyGap) {
    std::optional<std::string> state;
    game.expect([&](const TerminalModel& m) { return (state = questionAsked(m)).has_value(); }, 10,
                "a question");
    std::string answer = capitalOf(*state);
    if (!right)
        for (char& c : answer)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    game.pumpFor(thinkSeconds);
    game.typeSlowly(answer, keyGap);
    game.pumpFor(keyGap);
    game.type("\r");
    game.expect([&](const TerminalModel& m) { return verdictShown(m, right); }, 5,
                right ? "the right verdict" : "the wrong verdict");
}

// ---- The figures ----------------------------------------------------------------------

struct Figure {
    std::string name;
    std::string measured;
    std::string baseline; // empty where there is none
    std::string target;
    bool met = false;
    bool measuredAtAll = true;
};

struct Countdown {
    std::vector<double> steps; // ms
    double totalMs = NAN;
    double earliestStepMs = NAN;
    bool complete = false;
};

struct SessionResults {
    PhaseTotals total;
    std::vector<PhaseTotals> phases;
    long peakMemoryKb = 0;
    double idleCpuMsPerMinute = NAN;
    double idleCpuTicksMsPerMinute = NAN;
    std::uint64_t idleBytes = 0;
    double idleSeconds = 0;
    double pauseCpuMsPerMinute = NAN;
    double pauseCpuTicksMsPerMinute = NAN;
    double pauseSeconds = 0;
    Countdown instructions, capitals;
    int exitStatus = -1;
    std::map<std::string, int> unknownSequences;
    std::uint64_t bytesByKind[static_cast<int>(bench::ByteKind::count)] = {};
    // Waits whose output ended by setting the attributes back to normal.
    long resetsAtEnd = 0;
    std::uint64_t redundantAttributeBytes = 0;
    bool ran = false;
};

struct Options {
    std::string game, baseline, allocCounter, faketime, out;
    bool quick = false;
    std::string only; // one part: startup, echo, allocations or session
    std::string term; // another terminal type for the session, for comparison
    bool runs(const char* part) const { return only.empty() || only == part; }
};

std::vector<std::string> fakeTimeEnvironment(const Options& options, const char* rate) {
    return {"LD_PRELOAD=" + options.faketime, std::string("FAKETIME=+0 x") + rate};
}

// Follows the counter at (column, row) (0-based) and stamps each new value's arrival;
// the countdown ends when the menu is back.
Countdown timeCountdown(PtyProgram& game, int column, int row, CpuReading* during,
                        double* pauseSeconds) {
    std::vector<double> stamps;
    std::string shown;
    game.afterRead = [&](double at) {
        const std::string counter = textAt(game.model, row, column, 4);
        if (counter != shown && counter.size() == 4 && counter[0] == '[' && counter[3] == ']') {
            shown = counter;
            stamps.push_back(at);
        }
    };
    game.expect([&](const TerminalModel&) { return !stamps.empty(); }, 5, "the counter's [20]");
    const CpuReading before = game.cpu();
    game.expect(menuShown, 90, "the menu after the countdown");
    const double menuAt = game.lastDataAt;
    const CpuReading after = game.cpu();
    game.afterRead = nullptr;
    if (during != nullptr) {
        during->ticksSeconds = after.ticksSeconds - before.ticksSeconds;
        during->runSeconds = after.runSeconds - before.runSeconds;
        *pauseSeconds = after.at - before.at;
    }
    Countdown result;
    stamps.push_back(menuAt);
    for (std::size_t i = 1; i < stamps.size(); ++i)
        result.steps.push_back((stamps[i] - stamps[i - 1]) * 1000);
    result.complete = result.steps.size() == 20;
    result.totalMs = (stamps.back() - stamps.front()) * 1000;
    result.earliestStepMs = *std::min_element(result.steps.begin(), result.steps.end());
    return result;
}

// ---- The session: name, menu, both pictures, twenty encounters --------------------------

SessionResults runSession(const Options& options) {
    std::vector<std::string> env;
    if (options.quick) env = fakeTimeEnvironment(options, "20");
    if (!options.term.empty()) env.push_back("TERM=" + options.term);
    PtyProgram game({options.game}, env);
    SessionResults results;
    const double keyGap = 0.12;

    game.expect(namePromptShown, 5, "the name prompt");
    game.pumpFor(0.5);
    game.accounting.beginPhase("name");
    game.typeSlowly(gameName, keyGap);
    game.pumpFor(keyGap);
    game.type("\r");
    game.expect(nameConfirmationShown, 5, "the name's confirmation");
    game.pumpFor(0.4);
    game.type("y");
    game.expect(menuShown, 5, "the menu");

    // Idle at the menu: nothing to draw, nothing to spend.
    results.idleSeconds = options.quick ? 5 : 60;
    game.settle();
    game.accounting.beginPhase("menu, idle");
    const std::uint64_t bytesBefore = game.bytesRead;
    const CpuReading idleStart = game.cpu();
    game.pumpFor(results.idleSeconds);
    const CpuReading idleEnd = game.cpu();
    const double idleMinutes = (idleEnd.at - idleStart.at) / 60;
    results.idleBytes = game.bytesRead - bytesBefore;
    results.idleCpuMsPerMinute = (idleEnd.runSeconds - idleStart.runSeconds) * 1000 / idleMinutes;
    results.idleCpuTicksMsPerMinute =
        (idleEnd.ticksSeconds - idleStart.ticksSeconds) * 1000 / idleMinutes;

    game.accounting.beginPhase("instructions");
    game.type("1");
    CpuReading pauseCpu;
    results.instructions = timeCountdown(game, 59, 13, &pauseCpu, &results.pauseSeconds);
    results.pauseCpuMsPerMinute = pauseCpu.runSeconds * 1000 / (results.pauseSeconds / 60);
    results.pauseCpuTicksMsPerMinute = pauseCpu.ticksSeconds * 1000 / (results.pauseSeconds / 60);

    game.pumpFor(0.5);
    game.accounting.beginPhase("State Capitals");
    game.type("3");
    results.capitals = timeCountdown(game, 74, 20, nullptr, nullptr);

    game.pumpFor(0.5);
    game.accounting.beginPhase("game, 20 encounters");
    game.type("2");
    for (int encounter = 0; encounter < 20; ++encounter) {
        const bool right = encounter % 5 != 2; // four wrong answers among the twenty
        answerQuestion(game, right, 0.6, keyGap);
    }
    // The board brought up to date after the last verdict, with the next question.
    game.expect([](const TerminalModel& m) { return questionAsked(m).has_value(); }, 10,
                "the board after the last verdict");
    game.settle();
    results.peakMemoryKb = game.peakMemoryKb();

    game.accounting.beginPhase("break and exit");
    game.type("\x03");
    results.exitStatus = game.waitExit(5);
    results.total = game.accounting.total();
    results.phases = game.accounting.phases;
    results.resetsAtEnd = game.accounting.resetsAtEnd;
    results.redundantAttributeBytes = game.model.redundantAttributeBytes();
    results.unknownSequences = game.model.unknownSequences();
    for (int kind = 0; kind < static_cast<int>(bench::ByteKind::count); ++kind)
        results.bytesByKind[kind] = game.model.bytesOf(static_cast<bench::ByteKind>(kind));
    results.ran = true;
    return results;
}

// ---- Heap allocations through a whole game of fifty answers ----------------------------

struct AllocationResults {
    long startup = -1, measured = -1, closing = -1;
    int answers = 0;
    bool backAtMenu = false;
    bool ran = false;
    std::vector<std::string> callers;
};

AllocationResults countAllocations(const Options& options) {
    char logPath[] = "/tmp/veltrano-allocs.XXXXXX";
    const int fd = mkstemp(logPath);
    if (fd < 0) failRun("cannot create the allocation log");
    close(fd);
    // The game's clocks run twenty times fast, so the fifty verdict pauses take 7.5 s.
    PtyProgram game({options.game},
                    {"LD_PRELOAD=" + options.allocCounter + ":" + options.faketime,
                     "FAKETIME=+0 x20", std::string("VELTRANO_ALLOC_LOG=") + logPath});
    AllocationResults results;
    game.expect(namePromptShown, 5, "the name prompt");
    game.typeSlowly(gameName, 0.02);
    game.type("\r");
    game.expect(nameConfirmationShown, 5, "the name's confirmation");
    game.type("y");
    game.expect(menuShown, 5, "the menu");
    game.type("2");
    // Fifty right answers to the goal, fifty more to win the contest there.
    for (; results.answers < 100; ++results.answers)
        answerQuestion(game, true, 0.02, 0.02);
    game.expect(victoryShown, 10, "the victory screen");
    game.type(" ");
    results.backAtMenu = game.pumpUntil(menuShown, 10);
    game.settle();
    kill(game.pid, SIGUSR1); // the end of the measured stretch
    game.pumpFor(0.2);
    game.type(results.backAtMenu ? "5" : "\x03");
    game.waitExit(5);

    std::ifstream log(logPath);
    std::string key;
    while (log >> key) {
        if (key == "startup")
            log >> results.startup;
        else if (key == "measured")
            log >> results.measured;
        else if (key == "closing")
            log >> results.closing;
        else if (key == "trace") {
            std::string where;
            std::getline(log, where);
            results.callers.push_back(where);
        } else {
            std::string rest;
            std::getline(log, rest);
        }
    }
    unlink(logPath);
    results.ran = true;
    return results;
}

// ---- Start-up time, key to echo, the baseline's memory ----------------------------------

struct TimingResults {
    std::vector<double> gameStartMs, baselineStartMs;
    std::vector<double> gameEchoMs, baselineEchoMs;
    long gameFirstScreenKb = 0, baselineKb = 0;
};

// From the fork to the first screen complete, cursor placed.
double timeToFirstScreen(PtyProgram& program, const Predicate& shown) {
    program.expect(shown, 5, "the first screen");
    return (program.lastDataAt - program.startedAt) * 1000;
}

void measureStartUp(const Options& options, int runs, TimingResults& results) {
    for (int run = 0; run < runs; ++run) {
        {
            PtyProgram game({options.game}, {});
            results.gameStartMs.push_back(timeToFirstScreen(game, namePromptShown));
            game.settle();
            results.gameFirstScreenKb = game.peakMemoryKb();
            game.type("\x03");
            game.waitExit(5);
        }
        {
            PtyProgram baseline({options.baseline}, {});
            results.baselineStartMs.push_back(timeToFirstScreen(baseline, baselineScreenShown));
            baseline.settle();
            results.baselineKb = baseline.peakMemoryKb();
            baseline.type("q");
            baseline.waitExit(5);
        }
    }
}

// From the byte written to the pty to the echo on screen, cursor placed after it.
double timeEcho(PtyProgram& program, const std::string& key, const Predicate& echoed) {
    program.pumpFor(0.01);
    program.type(key);
    program.expect(echoed, 2, "an echo of " + std::to_string(int(key[0])));
    return (program.lastDataAt - program.lastSentAt) * 1000;
}

void measureEcho(const Options& options, int samples, TimingResults& results) {
    {
        // On the name line: a letter, then Backspace, and again.
        PtyProgram game({options.game}, {});
        game.expect(namePromptShown, 5, "the name prompt");
        for (int i = 0; i < samples; ++i) {
            const bool letter = i % 2 == 0;
            results.gameEchoMs.push_back(
                timeEcho(game, letter ? "a" : "\x7f", [letter](const TerminalModel& m) {
                    return textAt(m, 12, 0, 1) == (letter ? "a" : " ") &&
                           m.cursorColumn() == (letter ? 1 : 0) && m.cursorRow() == 12;
                }));
        }
        game.type("\x03");
        game.waitExit(5);
    }
    {
        PtyProgram baseline({options.baseline}, {});
        baseline.expect(baselineScreenShown, 5, "the baseline's screen");
        for (int i = 0; i < samples; ++i) {
            const char letter = static_cast<char>('a' + i % 16); // "q" ends it
            const int at = 12 * bench::modelColumns + i;
            results.baselineEchoMs.push_back(
                timeEcho(baseline, std::string(1, letter), [=](const TerminalModel& m) {
                    const int column = at % bench::modelColumns, row = at / bench::modelColumns;
                    return textAt(m, row, column, 1) == std::string(1, letter) &&
                           m.cursorRow() * bench::modelColumns + m.cursorColumn() == at + 1;
                }));
        }
        baseline.type("q");
        baseline.waitExit(5);
    }
}

// ---- The report -------------------------------------------------------------------------

std::string withThousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string spread(const std::vector<double>& values, const char* pattern) {
    if (values.empty()) return "–";
    return format(pattern, *std::min_element(values.begin(), values.end())) + " / " +
           format(pattern, median(values)) + " / " +
           format(pattern, *std::max_element(values.begin(), values.end()));
}

// Steps are whole milliseconds, and each time stamp carries the pty's delivery time (a
// tenth of a millisecond or two): a step is early when it rounds to less than 3,333 ms.
bool countdownMet(const Countdown& c) {
    return c.complete && std::fabs(c.totalMs - 66660) <= 5 && c.earliestStepMs >= 3332.5;
}

Figure countdownFigure(const char* name, const Countdown& c, bool realTime) {
    return {name,
            format("%.1f ms total", c.totalMs) +
                format(", earliest step %.2f ms", c.earliestStepMs),
            "",
            "total within 5 ms of 66,660 ms, no step early",
            countdownMet(c),
            realTime};
}

Figure notMeasured(const std::string& name, const std::string& target) {
    return {name, "–", "", target, false, false};
}

std::vector<Figure> collectFigures(const Options& options, const SessionResults& s,
                                   const AllocationResults& a, const TimingResults& t) {
    std::vector<Figure> figures;
    const bool haveBaseline = t.baselineKb > 0;
    if (s.ran) {
        const double bytes = double(s.total.bytes), floorBytes = double(s.total.floor),
                     repaint = double(s.total.repaint);
        figures.push_back({"Bytes sent for the session, against the floor",
                           withThousands(s.total.bytes) + " bytes" +
                               format(" (%.2f x the floor)", bytes / floorBytes),
                           "floor " + withThousands(s.total.floor) + " bytes",
                           "at most 2 x the floor", bytes <= 2 * floorBytes});
        figures.push_back(
            {"Bytes sent for the session, against a full repaint at every wait",
             withThousands(s.total.bytes) + " bytes" + format(" (%.1f x less)", repaint / bytes),
             "repaint " + withThousands(s.total.repaint) + " bytes over " +
                 std::to_string(s.total.waits) + " waits",
             "at least 10 x less than the repaint", repaint >= 10 * bytes});
        // Under the quick run's faketime the game also carries libfaketime.
        if (haveBaseline) {
            const double ratio = double(s.peakMemoryKb) / double(t.baselineKb);
            figures.push_back({"Peak memory (VmHWM) through the session",
                               std::to_string(s.peakMemoryKb) + " kB" + format(" (%.2f x)", ratio),
                               std::to_string(t.baselineKb) + " kB", "at most 1.2 x the baseline",
                               ratio <= 1.2, !options.quick});
        } else {
            figures.push_back(notMeasured("Peak memory (VmHWM) through the session",
                                          "at most 1.2 x the baseline"));
        }
    } else {
        figures.push_back(
            notMeasured("Bytes sent for the session, against the floor", "at most 2 x the floor"));
        figures.push_back(
            notMeasured("Bytes sent for the session, against a full repaint at every wait",
                        "at least 10 x less than the repaint"));
        figures.push_back(
            notMeasured("Peak memory (VmHWM) through the session", "at most 1.2 x the baseline"));
    }

    const char* allocationsName = "Heap allocations after the first screen, through a 50-answer "
                                  "game, its contest and the victory";
    if (a.ran) {
        figures.push_back({allocationsName,
                           std::to_string(a.measured) + " (" + std::to_string(a.startup) +
                               " before the first screen, " + std::to_string(a.closing) +
                               " at the exit)",
                           "", "0", a.measured == 0 && a.startup > 0 && a.backAtMenu});
    } else {
        figures.push_back(notMeasured(allocationsName, "0"));
    }

    const std::string startName =
        "Start to the first screen drawn, median of " + std::to_string(t.gameStartMs.size());
    if (!t.gameStartMs.empty()) {
        const double start = median(t.gameStartMs), baseStart = median(t.baselineStartMs);
        figures.push_back({startName,
                           format("%.2f ms", start) + format(" (%.2f x)", start / baseStart),
                           format("%.2f ms", baseStart), "at most 20 ms", start <= 20});
    } else {
        figures.push_back(notMeasured(startName, "at most 20 ms"));
    }

    const bool realTime = s.ran && !options.quick;
    figures.push_back(
        countdownFigure("Countdown, instructions: 20 steps of 3,333 ms", s.instructions, realTime));
    figures.push_back(
        countdownFigure("Countdown, State Capitals: 20 steps of 3,333 ms", s.capitals, realTime));
    figures.push_back({format("CPU idle at the menu, %.0f s", s.idleSeconds),
                       format("%.3f ms per minute", s.idleCpuMsPerMinute) +
                           format(" (%.0f ms by clock ticks)", s.idleCpuTicksMsPerMinute),
                       "", "under 10 ms per minute", s.idleCpuMsPerMinute < 10, s.ran});
    figures.push_back(
        {format("CPU while a pause runs (the instructions countdown, %.0f s)", s.pauseSeconds),
         format("%.3f ms per minute", s.pauseCpuMsPerMinute) +
             format(" (%.0f ms by clock ticks)", s.pauseCpuTicksMsPerMinute),
         "", "under 10 ms per minute", s.pauseCpuMsPerMinute < 10, realTime});

    const std::string echoName = "Key to echo, median of " + std::to_string(t.gameEchoMs.size());
    if (!t.gameEchoMs.empty()) {
        const double echo = median(t.gameEchoMs), baseEcho = median(t.baselineEchoMs);
        figures.push_back({echoName, format("%.3f ms", echo) + format(" (%.2f x)", echo / baseEcho),
                           format("%.3f ms", baseEcho), "under 1 ms", echo < 1});
    } else {
        figures.push_back(notMeasured(echoName, "under 1 ms"));
    }
    return figures;
}

std::string orDash(const std::string& text) {
    return text.empty() ? "–" : text;
}

void writeFigures(std::ostream& md, const std::vector<Figure>& figures) {
    md << "| Figure | Measured | Baseline | Target | Met |\n|---|---|---|---|---|\n";
    for (const Figure& f : figures)
        md << "| " << f.name << " | " << f.measured << " | " << orDash(f.baseline) << " | "
           << f.target << " | "
           << (!f.measuredAtAll ? "not measured"
               : f.met          ? "yes"
                                : "**no**")
           << " |\n";
}

void writeBytes(std::ostream& md, const SessionResults& s) {
    md << "\n### Where the bytes go\n\n"
       << "| Part of the session | Waits | Bytes sent | Floor | Sent / floor | Full repaint |\n"
       << "|---|---|---|---|---|---|\n";
    for (const PhaseTotals& p : s.phases) {
        if (p.bytes == 0 && p.waits == 0) continue;
        md << "| " << p.name << " | " << p.waits << " | " << withThousands(p.bytes) << " | "
           << withThousands(p.floor) << " | "
           << (p.floor > 0 ? format("%.2f", double(p.bytes) / double(p.floor)) : "–") << " | "
           << withThousands(p.repaint) << " |\n";
    }
    md << "| **total** | " << s.total.waits << " | " << withThousands(s.total.bytes) << " | "
       << withThousands(s.total.floor) << " | "
       << format("%.2f", double(s.total.bytes) / double(s.total.floor)) << " | "
       << withThousands(s.total.repaint) << " |\n\n";
    md << "| What the bytes were for | Bytes | Share |\n|---|---|---|\n";
    for (int kind = 0; kind < static_cast<int>(bench::ByteKind::count); ++kind)
        md << "| " << bench::byteKindNames[kind] << " | " << withThousands(s.bytesByKind[kind])
           << " | "
           << format("%.0f %%", 100.0 * double(s.bytesByKind[kind]) / double(s.total.bytes))
           << " |\n";
    md << "\n"
       << s.resetsAtEnd << " of the " << s.total.waits
       << " waits ended their output with ncurses' return to normal attributes "
          "(`ESC[39;49m ESC(B ESC[m`, 14 bytes): "
       << withThousands(std::uint64_t(s.resetsAtEnd) * 14) << " bytes. The colour sequences "
       << "that then open the next update only to bring back the colours the last one drew in "
       << "come to " << withThousands(s.redundantAttributeBytes) << " bytes. Without both, the "
       << "session would have sent "
       << withThousands(s.total.bytes - std::uint64_t(s.resetsAtEnd) * 14 -
                        s.redundantAttributeBytes)
       << format(" bytes, %.2f x the floor.\n",
                 double(s.total.bytes - std::uint64_t(s.resetsAtEnd) * 14 -
                        s.redundantAttributeBytes) /
                     double(s.total.floor));
}

void writeDetails(std::ostream& md, const SessionResults& s, const AllocationResults& a,
                  const TimingResults& t) {
    md << "\n### Details\n\n";
    if (s.ran) {
        md << "- Session: exit status " << s.exitStatus << " after the break (255 expected); "
           << s.idleBytes << " bytes sent while idle at the menu.\n";
        const auto steps = [](const Countdown& c) {
            std::string text;
            for (double step : c.steps)
                text += (text.empty() ? "" : ", ") + format("%.2f", step);
            return text;
        };
        md << "- Countdown steps, instructions (ms): " << steps(s.instructions) << ".\n";
        md << "- Countdown steps, State Capitals (ms): " << steps(s.capitals) << ".\n";
    }
    if (!t.gameStartMs.empty())
        md << "- Start-up (ms, min / median / max): game " << spread(t.gameStartMs, "%.2f")
           << "; baseline " << spread(t.baselineStartMs, "%.2f") << ".\n"
           << "- Peak memory at the first screen: game " << t.gameFirstScreenKb << " kB, baseline "
           << t.baselineKb << " kB.\n";
    if (!t.gameEchoMs.empty())
        md << "- Key to echo (ms, min / median / max): game " << spread(t.gameEchoMs, "%.3f")
           << "; baseline " << spread(t.baselineEchoMs, "%.3f") << ".\n";
    if (a.ran) {
        md << "- Allocation game: " << a.answers << " right answers (fifty in the game, fifty in "
           << "the contest), then "
           << (a.backAtMenu ? "the victory screen and the menu" : "no menu") << ".\n";
        for (const std::string& trace : a.callers)
            md << "  - an allocation after the first screen, called from:" << trace << "\n";
    }
    if (!s.unknownSequences.empty()) {
        md << "- Sequences the terminal model passed over:";
        for (const auto& [sequence, count] : s.unknownSequences) {
            std::string shown;
            for (char c : sequence)
                shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
            md << " `" << shown << "` × " << count << ";";
        }
        md << "\n";
    }
}

void writeReport(const Options& options, const std::vector<Figure>& figures,
                 const SessionResults& s, const AllocationResults& a, const TimingResults& t) {
    std::ofstream md(options.out);
    writeFigures(md, figures);
    if (s.ran) writeBytes(md, s);
    writeDetails(md, s, a, t);

    std::printf("\n%-66s %-46s %-34s %s\n", "figure", "measured", "baseline", "target");
    for (const Figure& f : figures)
        std::printf("%-66s %-46s %-34s %s%s\n", f.name.c_str(), f.measured.c_str(),
                    orDash(f.baseline).c_str(), f.target.c_str(),
                    !f.measuredAtAll ? "  [not measured]"
                    : f.met          ? "  [met]"
                                     : "  [NOT MET]");
}

// ---- Main ---------------------------------------------------------------------------------

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) failRun("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--game")
            options.game = value();
        else if (arg == "--baseline")
            options.baseline = value();
        else if (arg == "--alloc-counter")
            options.allocCounter = value();
        else if (arg == "--faketime")
            options.faketime = value();
        else if (arg == "--out")
            options.out = value();
        else if (arg == "--only")
            options.only = value();
        else if (arg == "--term")
            options.term = value();
        else if (arg == "--quick")
            options.quick = true;
        else
            failRun("unknown option " + arg);
    }
    if (options.game.empty() || options.baseline.empty() || options.allocCounter.empty() ||
        options.faketime.empty() || options.out.empty())
        failRun("usage: pty_driver --game BIN --baseline BIN --alloc-counter SO --faketime SO "
                "--out FILE [--quick] [--only startup|echo|allocations|session] [--term NAME]");
    return options;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseOptions(argc, argv);
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        TimingResults timing;
        AllocationResults allocations;
        SessionResults session;
        if (options.runs("startup")) {
            std::printf("start-up, 20 runs each of the game and the baseline...\n");
            measureStartUp(options, 20, timing);
        }
        if (options.runs("echo")) {
            std::printf("key to echo, 200 keys each...\n");
            measureEcho(options, 200, timing);
        }
        if (options.runs("allocations")) {
            std::printf("heap allocations through a game of fifty answers, its contest and the "
                        "victory...\n");
            allocations = countAllocations(options);
        }
        if (options.runs("session")) {
            std::printf("the session: name, %s idle at the menu, both pictures, twenty "
                        "encounters%s...\n",
                        options.quick ? "5 s" : "60 s",
                        options.quick ? ", the game's clocks twenty times fast"
                                      : " (about 4.5 minutes)");
            session = runSession(options);
        }
        writeReport(options, collectFigures(options, session, allocations, timing), session,
                    allocations, timing);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pty_driver: %s\n", error.what());
        return 1;
    }
}
