// A class on one machine: N games at once, each on its own 80 x 25 pty, each played by
// a scripted player who types its answers a key every 150 ms. Measures each game's
// PSS, the games' CPU per player-minute while they type and while their players think,
// and the time from each key to its echo (bench/method.md, "A class on one machine").
#include "bench/common.h"
#include "bench/pty_program.h"
#include "bench/screens.h"
#include "content/question_bank.h"
#include "tests/model/terminal_model.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::modelColumns;
using bench::modelRows;
using bench::now;
using bench::TerminalModel;

// ---- What is asked ---------------------------------------------------------------------

struct Options {
    std::string game, out;
    std::vector<int> counts = {1, 100, 1000, 4000};
    double keyGap = 0.150;       // s between a player's keys, as a person types
    double typingSeconds = 60;   // the measured stretch of typing
    double thinkingSeconds = 10; // every player at a question, nobody typing
    int threads = 4;             // the driver's epoll loops
    // With the class record: each N run without it and then with every game sending to
    // the server listening on classSocket, whose process is serverPid.
    std::string classSocket;
    pid_t serverPid = 0;
};

// ---- The machine's limits ----------------------------------------------------------------

long readNumber(const char* path) {
    FILE* file = std::fopen(path, "r");
    long value = -1;
    if (file != nullptr) {
        if (std::fscanf(file, "%ld", &value) != 1) value = -1;
        std::fclose(file);
    }
    return value;
}

struct Limits {
    rlim_t processes = 0, files = 0, filesHard = 0;
    long ptyMax = -1, ptyInUse = -1, pidMax = -1;
    int allowed = 0; // games this run may start
};

std::string limitText(rlim_t value) {
    return value == RLIM_INFINITY ? "unlimited" : std::to_string(value);
}

// Players the machine allows now: a pty, a process and the driver's descriptor each,
// with a few ptys left for everyone else on the machine.
constexpr int ptysLeftForOthers = 32;

Limits machineLimits() {
    Limits limits;
    rlimit r;
    getrlimit(RLIMIT_NPROC, &r);
    limits.processes = r.rlim_cur;
    // The driver holds a pty master for each game: as many descriptors as it may.
    getrlimit(RLIMIT_NOFILE, &r);
    limits.filesHard = r.rlim_max;
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    getrlimit(RLIMIT_NOFILE, &r);
    limits.files = r.rlim_cur;
    limits.ptyMax = readNumber("/proc/sys/kernel/pty/max");
    limits.ptyInUse = readNumber("/proc/sys/kernel/pty/nr");
    limits.pidMax = readNumber("/proc/sys/kernel/pid_max");
    long allowed = 1L << 30;
    if (limits.ptyMax > 0)
        allowed = std::min(allowed, limits.ptyMax - limits.ptyInUse - ptysLeftForOthers);
    if (limits.files != RLIM_INFINITY) allowed = std::min(allowed, long(limits.files) - 64);
    // Root is not held to RLIMIT_NPROC.
    if (limits.processes != RLIM_INFINITY && geteuid() != 0)
        allowed = std::min(allowed, long(limits.processes) - 64);
    if (limits.pidMax > 0) allowed = std::min(allowed, limits.pidMax / 2);
    limits.allowed = int(std::max(allowed, 0L));
    return limits;
}

// ---- /proc -------------------------------------------------------------------------------

// The whole of a small /proc file, or "" when it cannot be read.
std::string slurp(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(count));
    close(fd);
    return text;
}

// Time on the CPU, in ns, from /proc/PID/schedstat.
double cpuNs(pid_t pid) {
    const std::string text = slurp("/proc/" + std::to_string(pid) + "/schedstat");
    return text.empty() ? NAN : std::strtod(text.c_str(), nullptr);
}

struct Memory {
    long pssKb = -1, privateKb = -1;
};

long fieldKb(const std::string& text, const char* name) {
    const std::size_t at = text.find(name);
    return at == std::string::npos
               ? -1
               : std::strtol(text.c_str() + at + std::strlen(name), nullptr, 10);
}

Memory memoryOf(pid_t pid) {
    const std::string text = slurp("/proc/" + std::to_string(pid) + "/smaps_rollup");
    Memory memory;
    memory.pssKb = fieldKb(text, "\nPss:");
    const long clean = fieldKb(text, "\nPrivate_Clean:"), dirty = fieldKb(text, "\nPrivate_Dirty:");
    if (clean >= 0 && dirty >= 0) memory.privateKb = clean + dirty;
    return memory;
}

double driverCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// ---- A player ------------------------------------------------------------------------------

enum class Stage {
    starting,   // until the name prompt
    name,       // typing the name
    confirming, // Enter given, until the confirmation
    menu,       // "y" given, until the menu
    toGame,     // "2" given, until the first question
    question,   // a question stands; the first key comes a key's gap later
    answering,  // typing the answer
    judging,    // Enter given, through the verdict's pause to the next question
    thinking,   // at a question, typing no more
    ending,     // the break sent, until the pty closes
    closed,
};

const char* capitalFor(const std::string& state) {
    for (const StateCapital& row : stateCapitals)
        if (state == row.state) return row.capital;
    return nullptr;
}

struct Player {
    int master = -1;
    pid_t pid = -1;
    std::unique_ptr<TerminalModel> model = std::make_unique<TerminalModel>();
    Stage stage = Stage::starting;
    std::string text;      // what is being typed: the name or the answer
    std::size_t typed = 0; // of it, the keys sent
    int answerColumn = 0;  // where the answer's echo begins (0-based)
    bool echoDue = false;  // a key was sent and its echo has not shown yet
    double sentAt = 0;     // when the last key went
    double dueAt = -1;     // when the next key goes (-1: none is due)
    int answers = 0;
    bool lost = false; // a key whose echo never came
    float lateMs = 0;  // how late the last key went after it was due
};

// ---- The phases every loop follows --------------------------------------------------------

enum class Phase { warming, measuring, stopping, thinking, ending };

struct Shared {
    std::atomic<Phase> phase{Phase::warming};
    std::atomic<int> atFirstQuestion{0};
    std::atomic<int> stopped{0};
    std::atomic<int> closed{0};
    std::atomic<double> measuredFrom{0}, measuredTo{0};
    std::atomic<bool> failed{false}; // a loop or the main thread gave up: every loop ends
    std::atomic<int> answersMeasured{0}, answersAll{0}; // answers given (Enter)
};

Shared shared;

// One epoll loop over its share of the players.
class Loop {
  public:
    Loop(std::vector<Player>& players, int from, int to, double keyGap, unsigned seed)
        : players(players), from(from), to(to), keyGap(keyGap), random(seed) {}

    std::vector<float> echoMs;   // the measured stretch's keys
    std::vector<float> driverMs; // of each, from the loop's wake to the read that showed it
    std::vector<float> lateMs;   // how late each of those keys went after it was due
    int lostKeys = 0;
    std::string failure;

    void run() {
        try {
            runLoop();
        } catch (const std::exception& error) {
            failure = error.what();
            shared.failed = true;
        }
    }

  private:
    using Timer = std::pair<double, int>; // due time, player

    void runLoop() {
        epoll = epoll_create1(EPOLL_CLOEXEC);
        if (epoll < 0) bench::failRun("epoll_create1 failed");
        for (int i = from; i < to; ++i) {
            epoll_event event = {};
            event.events = EPOLLIN;
            event.data.u32 = std::uint32_t(i);
            if (epoll_ctl(epoll, EPOLL_CTL_ADD, players[std::size_t(i)].master, &event) != 0)
                bench::failRun("epoll_ctl failed");
        }
        echoMs.reserve(1 << 20);
        driverMs.reserve(1 << 20);
        lateMs.reserve(1 << 20);
        int open = to - from;
        bool breakSent = false;
        epoll_event events[256];
        while (open > 0 && !shared.failed) {
            if (shared.phase == Phase::ending && !breakSent) {
                breakAll();
                breakSent = true;
            }
            // To the next key due, to the microsecond, and at least every 100 ms to see
            // the phase change.
            double wait = 0.1;
            if (!timers.empty()) wait = std::clamp(timers.top().first - now(), 0.0, 0.1);
            timespec timeout = {0, long(wait * 1e9)};
            const int ready = epoll_pwait2(epoll, events, 256, &timeout, nullptr);
            if (ready < 0 && errno != EINTR) bench::failRun("epoll_pwait2 failed");
            wokeAt = now();
            for (int e = 0; e < ready; ++e) {
                Player& player = players[events[e].data.u32];
                if (!readFrom(player)) {
                    epoll_ctl(epoll, EPOLL_CTL_DEL, player.master, nullptr);
                    if (player.stage != Stage::ending)
                        bench::failRun("game " + std::to_string(player.pid) + " ended by itself\n" +
                                       bench::screenDump(*player.model));
                    player.stage = Stage::closed;
                    ++shared.closed;
                    --open;
                }
            }
            sendDueKeys();
        }
        close(epoll);
    }

    // Reads what the game sent; false once its end has closed the pty.
    bool readFrom(Player& player) {
        std::uint8_t buffer[8192];
        const ssize_t count = read(player.master, buffer, sizeof buffer);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (count <= 0) return false;
        const double at = now();
        player.model->feed(buffer, std::size_t(count));
        advance(player, at);
        return true;
    }

    void schedule(Player& player, double at) {
        player.dueAt = at;
        timers.push({at, int(&player - players.data())});
    }

    bool measuring(double sentAt) const {
        return shared.phase != Phase::warming && sentAt >= shared.measuredFrom &&
               (shared.measuredTo == 0 || sentAt < shared.measuredTo);
    }

    // The player goes on to the next stage, whose text is typed from `when` on.
    void typeNext(Player& player, Stage stage, const std::string& text, double when) {
        player.stage = stage;
        player.text = text;
        player.typed = 0;
        schedule(player, when);
    }

    // The player looks at the screen after each read.
    void advance(Player& player, double at) {
        const TerminalModel& m = *player.model;
        if (player.echoDue && echoShown(player)) {
            player.echoDue = false;
            if (measuring(player.sentAt)) {
                echoMs.push_back(float((at - player.sentAt) * 1000));
                driverMs.push_back(float((at - std::max(wokeAt, player.sentAt)) * 1000));
                lateMs.push_back(player.lateMs);
            }
            schedule(player, std::max(at, player.sentAt + keyGap));
        }
        switch (player.stage) {
        case Stage::starting:
            if (bench::namePromptShown(m)) {
                // Players sit down over a few seconds, not in step.
                typeNext(player, Stage::name, bench::playerName,
                         at + std::uniform_real_distribution<double>(0.2, 3.0)(random));
            }
            break;
        case Stage::confirming:
            if (bench::nameConfirmationShown(m)) {
                typeNext(player, Stage::menu, "y", at + keyGap);
            }
            break;
        case Stage::menu:
            if (bench::menuShown(m)) {
                typeNext(player, Stage::toGame, "2", at + keyGap);
            }
            break;
        case Stage::toGame:
        case Stage::judging:
            if (bench::questionAsked(m)) {
                if (player.stage == Stage::toGame) ++shared.atFirstQuestion;
                if (shared.phase == Phase::stopping || shared.phase == Phase::thinking) {
                    player.stage = Stage::thinking;
                    ++shared.stopped;
                } else {
                    // The question is read in full when the first key is due.
                    player.stage = Stage::question;
                    schedule(player, at + keyGap);
                }
            }
            break;
        default: break;
        }
    }

    bool echoShown(const Player& player) const {
        const TerminalModel& m = *player.model;
        const std::string sent = player.text.substr(0, player.typed);
        switch (player.stage) {
        case Stage::name:
            return bench::textAt(m, 12, 0, int(sent.size())) == sent && m.cursorRow() == 12 &&
                   m.cursorColumn() == int(sent.size());
        case Stage::answering: return bench::answerShown(m) == sent;
        default: return true; // a key that changes the screen: the stage looks for it
        }
    }

    void sendDueKeys() {
        const double at = now();
        while (!timers.empty() && timers.top().first <= at) {
            const Timer timer = timers.top();
            timers.pop();
            Player& player = players[std::size_t(timer.second)];
            if (player.dueAt != timer.first) continue; // rescheduled since
            player.dueAt = -1;
            player.lateMs = float((now() - timer.first) * 1000);
            if (player.echoDue) {
                // Two seconds without the echo: the key is counted lost and the
                // player goes on as if it had come.
                player.echoDue = false;
                ++lostKeys;
                player.lost = true;
            }
            nextKey(player);
        }
    }

    void nextKey(Player& player) {
        if (player.stage == Stage::question) {
            const auto state = bench::questionAsked(*player.model);
            const char* capital = state ? capitalFor(*state) : nullptr;
            if (capital == nullptr)
                bench::failRun("no question to answer\n" + bench::screenDump(*player.model));
            // Every other answer is wrong (the capital in lower case), so that the
            // player stays on the track and never reaches the goal.
            std::string answer = capital;
            if (player.answers % 2 == 1)
                for (char& c : answer)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
            ++player.answers;
            player.stage = Stage::answering;
            player.text = answer;
            player.typed = 0;
        }
        if (player.typed == player.text.size()) {
            // The line is complete: Enter, and the screen says what comes next.
            send(player, "\r");
            if (player.stage == Stage::name) {
                player.stage = Stage::confirming;
            } else if (player.stage == Stage::answering) {
                player.stage = Stage::judging;
                ++shared.answersAll;
                if (shared.phase == Phase::measuring) ++shared.answersMeasured;
            }
            return;
        }
        const char key = player.text[player.typed++];
        send(player, std::string(1, key));
        if (player.stage == Stage::name || player.stage == Stage::answering) {
            player.echoDue = true;
            schedule(player, player.sentAt + 2.0); // in case the echo never comes
        }
    }

    void send(Player& player, const std::string& bytes) {
        player.sentAt = now();
        if (write(player.master, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            bench::failRun("cannot write to a pty");
    }

    void breakAll() {
        for (int i = from; i < to; ++i) {
            Player& player = players[std::size_t(i)];
            if (player.stage == Stage::closed) continue;
            player.stage = Stage::ending;
            player.dueAt = -1;
            send(player, "\x03");
        }
    }

    std::vector<Player>& players;
    int from, to;
    double keyGap;
    std::mt19937 random;
    int epoll = -1;
    double wokeAt = 0; // when epoll_pwait2 last returned
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
};

// ---- Starting the games ---------------------------------------------------------------------

extern "C" char** environ;

// The game on a fresh pty of 80 x 25, in a session of its own with the pty as its
// controlling terminal, as a login gets it.
void start(Player& player, const std::string& game, const std::string& classSocket) {
    player.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (player.master < 0) bench::failRun(std::string("posix_openpt: ") + std::strerror(errno));
    if (grantpt(player.master) != 0 || unlockpt(player.master) != 0)
        bench::failRun("grantpt/unlockpt failed");
    char name[64];
    if (ptsname_r(player.master, name, sizeof name) != 0) bench::failRun("ptsname_r failed");
    winsize size = {};
    size.ws_row = modelRows;
    size.ws_col = modelColumns;
    ioctl(player.master, TIOCSWINSZ, &size);
    // Held open until the game has its own, so that the master never sees a hang-up.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) bench::failRun(std::string("cannot open ") + name);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, name, O_RDWR, 0); // after setsid: the ctty
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(game.c_str()), const_cast<char*>("--class"),
                    const_cast<char*>(classSocket.c_str()), nullptr};
    if (classSocket.empty()) argv[1] = nullptr;
    const std::string path =
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string home = std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/");
    char* envp[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>("LANG=C.UTF-8"),
                    const_cast<char*>(path.c_str()), const_cast<char*>(home.c_str()), nullptr};
    const int error = posix_spawn(&player.pid, game.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(slave);
    if (error != 0) bench::failRun("cannot start " + game + ": " + std::strerror(error));
}

// ---- One run of N players -------------------------------------------------------------------

struct RunFigures {
    int players = 0;
    double loadBefore = NAN;
    double startSeconds = NAN;
    double typingSeconds = NAN, typingCpuMsPerPlayerMinute = NAN;
    double thinkingSeconds = NAN, thinkingCpuNs = NAN;
    std::vector<double> pssKb, privateKb;
    std::vector<float> echoMs, driverMs, lateMs;
    double machineBusyCpus = NAN; // CPUs busy on the whole machine while the players typed
    double driverCpuShare = NAN;  // of one CPU, while the players typed
    int lostKeys = 0;
    int brokenOff = 0; // games that ended with the break's status, 255
    // The class server's, when the games record: its CPU while the players typed (of one
    // CPU), its memory while they think, and the answers given a second and in all.
    bool recording = false;
    double serverCpuShare = NAN, answersPerSecond = NAN;
    long serverRssKb = -1, serverPssKb = -1;
    int answers = 0;
};

// The machine's busy and total CPU time so far, in clock ticks, from /proc/stat.
std::pair<double, double> machineTicks() {
    const std::string text = slurp("/proc/stat");
    double value = 0, busy = 0, total = 0;
    const char* at = text.c_str() + 3; // after "cpu"
    for (int field = 0; field < 8; ++field) {
        char* end = nullptr;
        value = std::strtod(at, &end);
        at = end;
        total += value;
        if (field != 3 && field != 4) busy += value; // idle and iowait
    }
    return {busy, total};
}

double loadAverage() {
    const std::string text = slurp("/proc/loadavg");
    return text.empty() ? NAN : std::strtod(text.c_str(), nullptr);
}

double totalCpuNs(const std::vector<Player>& players) {
    double total = 0;
    for (const Player& player : players)
        total += cpuNs(player.pid);
    return total;
}

template <class Done> void waitFor(Done done, double seconds, const std::string& what) {
    const double deadline = now() + seconds;
    while (!done()) {
        if (shared.failed) bench::failRun("a driver loop failed");
        if (now() > deadline) bench::failRun("waited in vain for " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void killAll(std::vector<Player>& players) {
    for (Player& player : players) {
        if (player.pid > 0) {
            kill(player.pid, SIGKILL);
            waitpid(player.pid, nullptr, 0);
        }
        if (player.master >= 0) close(player.master);
    }
}

void startAll(std::vector<Player>& players, const std::string& game,
              const std::string& classSocket) {
    try {
        for (Player& player : players)
            start(player, game, classSocket);
    } catch (...) {
        killAll(players); // the games started so far go with the run
        throw;
    }
}

// Typing: every player answers, key by key, for the measured stretch.
void measureTyping(const std::vector<Player>& players, const Options& options,
                   RunFigures& figures) {
    const double cpuFrom = totalCpuNs(players), driverFrom = driverCpuSeconds();
    const double serverFrom = figures.recording ? cpuNs(options.serverPid) : NAN;
    const auto machineFrom = machineTicks();
    shared.measuredFrom = now();
    shared.phase = Phase::measuring;
    std::this_thread::sleep_for(std::chrono::duration<double>(options.typingSeconds));
    const double cpuTo = totalCpuNs(players), driverTo = driverCpuSeconds();
    const double serverTo = figures.recording ? cpuNs(options.serverPid) : NAN;
    shared.measuredTo = now();
    const auto machineTo = machineTicks();
    figures.typingSeconds = shared.measuredTo - shared.measuredFrom;
    figures.typingCpuMsPerPlayerMinute =
        (cpuTo - cpuFrom) * 1e-6 / (double(players.size()) * figures.typingSeconds / 60);
    figures.driverCpuShare = (driverTo - driverFrom) / figures.typingSeconds;
    figures.serverCpuShare = (serverTo - serverFrom) * 1e-9 / figures.typingSeconds;
    figures.answersPerSecond = shared.answersMeasured / figures.typingSeconds;
    figures.machineBusyCpus = (machineTo.first - machineFrom.first) /
                              (machineTo.second - machineFrom.second) *
                              double(sysconf(_SC_NPROCESSORS_ONLN));
}

// Thinking: each player stops at its next question and types no more; then the memory,
// and the CPU over the thinking time.
void measureThinking(const std::vector<Player>& players, const Options& options,
                     RunFigures& figures) {
    shared.phase = Phase::stopping;
    waitFor([&] { return shared.stopped == int(players.size()); }, 30,
            "every player at a question");
    shared.phase = Phase::thinking;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const Player& player : players) {
        const Memory memory = memoryOf(player.pid);
        figures.pssKb.push_back(double(memory.pssKb));
        figures.privateKb.push_back(double(memory.privateKb));
    }
    if (figures.recording) {
        figures.serverPssKb = memoryOf(options.serverPid).pssKb;
        figures.serverRssKb =
            fieldKb(slurp("/proc/" + std::to_string(options.serverPid) + "/status"), "VmRSS:");
    }
    const double from = now(), cpuFrom = totalCpuNs(players);
    std::this_thread::sleep_for(std::chrono::duration<double>(options.thinkingSeconds));
    figures.thinkingCpuNs = totalCpuNs(players) - cpuFrom;
    figures.thinkingSeconds = now() - from;
}

// The games' exit statuses, once the loops have sent every one the break.
void collectEnds(std::vector<Player>& players, RunFigures& figures) {
    const double deadline = now() + 30;
    for (Player& player : players) {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(player.pid, &status, WNOHANG)) == 0 && now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done != player.pid) {
            kill(player.pid, SIGKILL);
            waitpid(player.pid, &status, 0);
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 255) ++figures.brokenOff;
        close(player.master);
    }
}

RunFigures runClass(const Options& options, int count, bool recording) {
    RunFigures figures;
    figures.players = count;
    figures.recording = recording;
    shared.answersMeasured = shared.answersAll = 0;
    figures.loadBefore = loadAverage();
    shared.phase = Phase::warming;
    shared.atFirstQuestion = shared.stopped = shared.closed = 0;
    shared.measuredFrom = shared.measuredTo = 0;

    std::vector<Player> players(static_cast<std::size_t>(count));
    const double startedAt = now();
    startAll(players, options.game, recording ? options.classSocket : std::string());
    const int threads = std::max(1, std::min(options.threads, count));
    std::vector<std::unique_ptr<Loop>> loops;
    for (int t = 0; t < threads; ++t)
        loops.push_back(std::make_unique<Loop>(players, count * t / threads,
                                               count * (t + 1) / threads, options.keyGap,
                                               1234u + unsigned(t)));
    std::vector<std::thread> running;
    for (auto& loop : loops)
        running.emplace_back([&loop] { loop->run(); });

    try {
        waitFor([&] { return shared.atFirstQuestion == count; }, 60 + count / 20.0,
                "every player at a question");
        figures.startSeconds = now() - startedAt;
        measureTyping(players, options, figures);
        measureThinking(players, options, figures);
    } catch (const std::exception& error) {
        shared.failed = true;
        for (auto& thread : running)
            thread.join();
        killAll(players);
        // A loop's own failure says more than the wait that noticed it.
        for (auto& loop : loops)
            if (!loop->failure.empty()) bench::failRun(loop->failure);
        throw;
    }

    // The end: the loops send every game the break and read until its pty closes.
    shared.phase = Phase::ending;
    for (auto& thread : running)
        thread.join();
    std::string failure;
    for (auto& loop : loops) {
        if (!loop->failure.empty()) failure = loop->failure;
        figures.echoMs.insert(figures.echoMs.end(), loop->echoMs.begin(), loop->echoMs.end());
        figures.driverMs.insert(figures.driverMs.end(), loop->driverMs.begin(),
                                loop->driverMs.end());
        figures.lateMs.insert(figures.lateMs.end(), loop->lateMs.begin(), loop->lateMs.end());
        figures.lostKeys += loop->lostKeys;
    }
    collectEnds(players, figures);
    figures.answers = shared.answersAll;
    if (!failure.empty()) bench::failRun(failure);
    return figures;
}

// ---- The report ---------------------------------------------------------------------------------

double percentile(std::vector<float> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(
        values.size() - 1, std::size_t(std::ceil(p * double(values.size()))) - (p > 0 ? 1 : 0));
    return values[at];
}

double maxOf(const std::vector<double>& values) {
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

std::string report(const Options& options, const Limits& limits,
                   const std::vector<RunFigures>& runs, const std::vector<int>& skipped) {
    using bench::format;
    std::string text = "## Concurrent players (a class on one machine)\n\n";
    text += "N games at once, each on its own pty, each player typing its answers a key every " +
            format("%.0f", options.keyGap * 1000) + " ms; " +
            format("%.0f", options.typingSeconds) + " s of typing, then " +
            format("%.0f", options.thinkingSeconds) +
            " s with every player at a question, thinking. The driver: " +
            std::to_string(options.threads) + " epoll loops.\n\n";
    text +=
        "| Players | PSS a game, median / max | Private a game | CPU per player-minute, typing | "
        "CPU while thinking, all games | Keys timed | Key to echo p50 / p99 / max | "
        "Ends by the break |\n";
    text += "|---|---|---|---|---|---|---|---|\n";
    for (const RunFigures& run : runs) {
        text +=
            "| " + bench::withThousands(std::uint64_t(run.players)) + " | " +
            format("%.0f", bench::median(run.pssKb)) + " / " + format("%.0f kB", maxOf(run.pssKb)) +
            " | " + format("%.0f kB", bench::median(run.privateKb)) + " | " +
            format("%.2f ms", run.typingCpuMsPerPlayerMinute) + " | " +
            format("%.0f ns", run.thinkingCpuNs) + " in " + format("%.0f s", run.thinkingSeconds) +
            " | " + bench::withThousands(run.echoMs.size()) +
            (run.lostKeys > 0 ? " (" + std::to_string(run.lostKeys) + " lost)" : "") + " | " +
            format("%.3f", percentile(run.echoMs, 0.5)) + " / " +
            format("%.3f", percentile(run.echoMs, 0.99)) + " / " +
            format("%.3f ms", percentile(run.echoMs, 1.0)) + " | " +
            bench::withThousands(std::uint64_t(run.brokenOff)) + " of " +
            bench::withThousands(std::uint64_t(run.players)) + " |\n";
    }
    text +=
        "\nThe driver and the machine at each N: the driver's CPU while the players typed (all its "
        "loops), the part of each echo time from the loop's wake to its read (p99), how late keys "
        "went after they were due (p99), the CPUs busy on the whole machine (of " +
        std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) +
        ", the games, the driver, the kernel and everyone else), the load average before the run, "
        "and the time from the first start to every player at a question.\n\n";
    text +=
        "| Players | Driver CPU | Driver's part of an echo, p99 | Keys late, p99 | Machine busy | "
        "Load before | All at a question |\n|---|---|---|---|---|---|---|\n";
    for (const RunFigures& run : runs)
        text += "| " + bench::withThousands(std::uint64_t(run.players)) + " | " +
                format("%.0f %% of a CPU", run.driverCpuShare * 100) + " | " +
                format("%.3f ms", percentile(run.driverMs, 0.99)) + " | " +
                format("%.3f ms", percentile(run.lateMs, 0.99)) + " | " +
                format("%.1f CPUs", run.machineBusyCpus) + " | " + format("%.2f", run.loadBefore) +
                " | " + format("%.1f s", run.startSeconds) + " |\n";
    text += "\n";
    if (runs.size() >= 2 && runs.front().players == 1) {
        const RunFigures& largest = runs.back();
        text += "p99 at " + bench::withThousands(std::uint64_t(largest.players)) +
                " players against 1: " +
                format("%.2f x",
                       percentile(largest.echoMs, 0.99) / percentile(runs.front().echoMs, 0.99)) +
                ".\n\n";
    }
    const RunFigures* at4000 = nullptr;
    for (const RunFigures& run : runs)
        if (run.players >= 4000) at4000 = &run;
    // Memory a game is judged with many games, as the libraries' pages are shared among them.
    const std::string pssMet =
        !runs.empty() && runs.back().players > 1 && bench::median(runs.back().pssKb) <= 512 ? "yes"
                                                                                            : "no";
    bool thinkingMet = true;
    for (const RunFigures& run : runs)
        thinkingMet = thinkingMet && run.thinkingCpuNs == 0;
    text += "| Target | Measured | Met |\n|---|---|---|\n";
    text += "| 4,000 concurrent players, key to echo p99 at most 10 ms | " +
            (at4000 != nullptr ? format("%.3f ms", percentile(at4000->echoMs, 0.99)) + " at " +
                                     bench::withThousands(std::uint64_t(at4000->players))
                               : std::string("not run")) +
            " | " + (at4000 != nullptr && percentile(at4000->echoMs, 0.99) <= 10 ? "yes" : "no") +
            " |\n";
    std::string pssFigures, thinkingFigures;
    for (const RunFigures& run : runs) {
        const std::string at = " at " + bench::withThousands(std::uint64_t(run.players));
        const std::string separator = thinkingFigures.empty() ? "" : "; ";
        if (run.players > 1)
            pssFigures +=
                (pssFigures.empty() ? "" : "; ") + format("%.0f kB", bench::median(run.pssKb)) + at;
        thinkingFigures += separator + format("%.0f ns", run.thinkingCpuNs) + " in " +
                           format("%.0f s", run.thinkingSeconds) + at;
    }
    text +=
        "| PSS at most 512 kB a game, at the largest N | " + pssFigures + " | " + pssMet + " |\n";
    text += "| 0 CPU for a player who is thinking (all the games together) | " + thinkingFigures +
            " | " + (thinkingMet ? "yes" : "no") + " |\n\n";
    text += "Limits: `ulimit -u` " + limitText(limits.processes) +
            (geteuid() == 0 ? " (not enforced for root, who ran this)" : "") + ", `ulimit -n` " +
            limitText(limits.files) + " (raised to the hard limit " + limitText(limits.filesHard) +
            "), /proc/sys/kernel/pty/max " + std::to_string(limits.ptyMax) + " with " +
            std::to_string(limits.ptyInUse) + " in use at the start, pid_max " +
            std::to_string(limits.pidMax) + ": at most " + std::to_string(limits.allowed) +
            " games here (" + std::to_string(ptysLeftForOthers) +
            " ptys left to the rest of the machine).";
    if (!skipped.empty()) {
        text += " Not run, over the limit:";
        for (int n : skipped)
            text += " " + std::to_string(n);
        text += ".";
    }
    text += "\n";
    return text;
}

void printRun(const RunFigures& run) {
    std::printf("  all at a question after %.1f s; PSS %.0f kB; echo p50 %.3f p99 %.3f max "
                "%.3f ms over %zu keys; CPU %.2f ms a player-minute, %.0f ns thinking\n",
                run.startSeconds, bench::median(run.pssKb), percentile(run.echoMs, 0.5),
                percentile(run.echoMs, 0.99), percentile(run.echoMs, 1.0), run.echoMs.size(),
                run.typingCpuMsPerPlayerMinute, run.thinkingCpuNs);
    if (run.recording)
        std::printf("  server: %.1f %% of a CPU, %.0f answers a second, RSS %ld kB, PSS %ld kB\n",
                    run.serverCpuShare * 100, run.answersPerSecond, run.serverRssKb,
                    run.serverPssKb);
}

std::string echoText(const RunFigures& run) {
    return bench::format("%.3f", percentile(run.echoMs, 0.5)) + " / " +
           bench::format("%.3f", percentile(run.echoMs, 0.99)) + " / " +
           bench::format("%.3f ms", percentile(run.echoMs, 1.0));
}

// The runs with the class record against the same runs without it, and the server's part.
std::string recordReport(const Options& options, const std::vector<RunFigures>& plain,
                         const std::vector<RunFigures>& recorded) {
    using bench::format;
    std::string text =
        "Each N twice, one run after the other: without the record, then with every game "
        "started with `--class` and sending to one `veltrano-class serve`; " +
        format("%.0f", options.typingSeconds) + " s of typing, " +
        format("%.0f", options.thinkingSeconds) + " s of thinking.\n\n";
    text += "| Players | Key to echo p50 / p99 / max, without | With the record | p99 with / "
            "without | Answers a second | Server CPU | Server RSS / PSS | Answers in all |\n"
            "|---|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const RunFigures &a = plain[i], &b = recorded[i];
        text += "| " + bench::withThousands(std::uint64_t(b.players)) + " | " + echoText(a) +
                " | " + echoText(b) + " | " +
                format("%.2f", percentile(b.echoMs, 0.99) / percentile(a.echoMs, 0.99)) + " | " +
                format("%.0f", b.answersPerSecond) + " | " +
                format("%.1f %% of a CPU", b.serverCpuShare * 100) + " | " +
                std::to_string(b.serverRssKb) + " / " + std::to_string(b.serverPssKb) + " kB | " +
                bench::withThousands(std::uint64_t(b.answers)) + " |\n";
    }
    return text;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) bench::failRun("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--game")
            options.game = value();
        else if (arg == "--out")
            options.out = value();
        else if (arg == "--players") {
            options.counts.clear();
            const std::string list = value();
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t comma = list.find(',', at);
                options.counts.push_back(std::stoi(list.substr(at, comma - at)));
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else if (arg == "--typing")
            options.typingSeconds = std::stod(value());
        else if (arg == "--thinking")
            options.thinkingSeconds = std::stod(value());
        else if (arg == "--threads")
            options.threads = std::stoi(value());
        else if (arg == "--class")
            options.classSocket = value();
        else if (arg == "--server-pid")
            options.serverPid = pid_t(std::stol(value()));
        else
            bench::failRun("unknown option " + arg);
    }
    if (options.game.empty() || options.out.empty())
        bench::failRun("usage: classroom --game BIN --out FILE [--players 1,100,1000,4000] "
                       "[--typing SECONDS] [--thinking SECONDS] [--threads N] "
                       "[--class SOCKET --server-pid PID]");
    if (options.classSocket.empty() != (options.serverPid == 0))
        bench::failRun("--class and --server-pid go together");
    return options;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseOptions(argc, argv);
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::signal(SIGPIPE, SIG_IGN);
        Limits limits = machineLimits();
        std::vector<RunFigures> runs, recorded;
        std::vector<int> skipped;
        for (int count : options.counts) {
            // The ptys in use change as others on the machine start and end programs.
            limits = machineLimits();
            if (count > limits.allowed) {
                skipped.push_back(count);
                std::printf("classroom: %d players is over this machine's limit of %d\n", count,
                            limits.allowed);
                continue;
            }
            std::printf("classroom: %d players...\n", count);
            runs.push_back(runClass(options, count, false));
            if (!options.classSocket.empty()) {
                printRun(runs.back());
                std::printf("classroom: %d players recording...\n", count);
                recorded.push_back(runClass(options, count, true));
                runs.back().answers = recorded.back().answers;
                printRun(recorded.back());
                continue;
            }
            printRun(runs.back());
        }
        FILE* out = std::fopen(options.out.c_str(), "w");
        if (out == nullptr) bench::failRun("cannot write " + options.out);
        const std::string text = options.classSocket.empty()
                                     ? report(options, limits, runs, skipped)
                                     : recordReport(options, runs, recorded);
        std::fputs(text.c_str(), out);
        std::fclose(out);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "classroom: %s\n", error.what());
        return 1;
    }
}
