// The class store's benchmark: fills a store with a school's year of answers through the
// server's own append, then times veltrano-class report and export answers on it and
// measures the store's size a thousand answers. bench/class_store.sh runs it on SQLite
// and on PostgreSQL and writes its section of bench/RESULTS.md.
//   class_store_bench --store WHERE --class-bin PATH [--answers N] [--runs N]
#include "class/store/connection.h"
#include "class/store/store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Capital {
    const char* state;
    const char* capital;
    const char* slip; // a common wrong answer
};

// A wrong answer is recorded as wrong without being compared, so each slip has to differ from its
// capital.
const Capital capitals[] = {
    {"South Dakota", "Pierre", "Pier"},      {"Wyoming", "Cheyenne", "Cheyene"},
    {"Ohio", "Columbus", "Cleveland"},       {"Iowa", "Des Moines", "Desmoines"},
    {"Utah", "Salt Lake City", "Salt Lake"}, {"Vermont", "Montpelier", "Burlington"},
    {"Nevada", "Carson City", "Las Vegas"},  {"Kentucky", "Frankfort", "Louisville"},
    {"Illinois", "Springfield", "Chicago"},  {"Texas", "Austin", "Houston"},
};

// Pads to 32 lower-case hex digits, which with the terminator fill the buffer exactly: game 10
// gets 24 zeros, then be00000a. The same n gives the same id, so a second fill repeats the ids of
// the first.
std::string gameId(int n) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", 0xbe000000 + n);
    return id;
}

// One game of `answers` answers by one of `pupils` pupils, a quarter of them wrong.
std::vector<vclass::Event> game(int n, int answers, int pupils, std::mt19937& random) {
    // Games start 30 minutes apart. Widening n before the multiplication matters, as the product
    // passes the range of a 32-bit int from game 1194 on.
    const std::int64_t start = 1767225600000 + std::int64_t{n} * 1800000; // from 2026-01-01
    std::vector<vclass::Event> events;
    // Sequence numbers run without a gap: 1 for the start, 2 to answers + 1 for the answers,
    // answers + 2 for the end. With 300 pupils, games 7, 307 and 607 all belong to "Pupil 7".
    events.push_back({gameId(n), 1, start,
                      vclass::StartEvent{"Pupil " + std::to_string(n % pupils), "quiz", ""}});
    int level = 0;
    for (int i = 0; i < answers; ++i) {
        const Capital& asked = capitals[random() % std::size(capitals)];
        const bool right = random() % 4 != 0;
        // Of the wrong answers about half are the slip and half "?". The second draw is made only
        // for a wrong answer, so changing this line shifts every later random value.
        std::string typed = right ? asked.capital : random() % 2 ? asked.slip : "?";
        // The level moves one step an answer and stays within 0 to 49.
        level = right ? std::min(level + 1, 49) : std::max(level - 1, 0);
        const auto seq = static_cast<std::uint32_t>(i + 2);
        events.push_back(
            {gameId(n), seq, start + seq * 6000,
             vclass::AnswerEvent{asked.state, asked.capital, "Yipping Yoda", typed, right,
                                 2000 + static_cast<std::int64_t>(random() % 8000), level, false}});
    }
    events.push_back({gameId(n), static_cast<std::uint32_t>(answers + 2),
                      start + (answers + 2) * 6000, vclass::EndEvent{false}});
    return events;
}

// Wall time of one run of the program with stdout to /dev/null, in milliseconds.
double timedRun(const std::vector<std::string>& argv) {
    // These pointers borrow the strings of argv, which must stay unchanged until the child has
    // called execv.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit keeps the child from flushing its copy of the
        // parent's stdio buffers, and the non-zero status makes the parent stop.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // One failed run ends the whole benchmark, so a quick failure is never counted as a fast time.
    // The message prints argv[1], so callers must pass at least a program and a subcommand.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "class_store_bench: %s failed\n", argv[1].c_str());
        std::exit(1);
    }
    return ms;
}

struct Timing {
    double median, slowest;
};

Timing timing(const std::vector<std::string>& argv, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timedRun(argv));
    std::sort(times.begin(), times.end());
    // The upper middle value for an even count: 5 runs take index 2, and so do 4. There must be at
    // least one run.
    return {times[times.size() / 2], times.back()};
}

bool isPostgres(const std::string& where) {
    return where.find("://") != std::string::npos;
}

// The store's bytes: the SQLite file with its WAL, or the PostgreSQL database.
double storeBytes(const std::string& where) {
    if (isPostgres(where)) {
        double bytes = 0;
        vclass::openPostgres(where)->run("SELECT pg_database_size(current_database())", {},
                                         [&](const vclass::Row& row) { bytes = row.integer(0); });
        return bytes;
    }
    double bytes = 0;
    // A file that does not exist adds nothing, so a store without a WAL is sized by its main file
    // alone.
    for (const char* suffix : {"", "-wal"}) {
        struct stat file;
        if (stat((where + suffix).c_str(), &file) == 0) bytes += file.st_size;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    std::string where, classBin;
    int answers = 1000000, runs = 5;
    // Options are read as name and value pairs; an unknown name is skipped together with its
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--store"))
            where = argv[i + 1];
        else if (!std::strcmp(argv[i], "--class-bin"))
            classBin = argv[i + 1];
        else if (!std::strcmp(argv[i], "--answers"))
            answers = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    if (where.empty() || classBin.empty()) {
        std::fprintf(
            stderr,
            "usage: class_store_bench --store WHERE --class-bin PATH [--answers N] [--runs N]\n");
        return 2;
    }
    const int perGame = 100, pupils = 300;
    // The default of 1000000 answers makes 10000 games. Pass a multiple of perGame, as the figures
    // below divide by answers.
    const int games = answers / perGame;
    try {
        auto store = vclass::Store::open(where);
        // Taken once the store is open, so that whatever it holds before the fill is subtracted
        // from its size.
        const double empty = storeBytes(where);
        // The fixed seed gives every store the same answers, which keeps the results comparable.
        std::mt19937 random(2026);
        const auto started = Clock::now();
        for (int n = 0; n < games; ++n)
            store->append(game(n, perGame, pupils, random)); // one transaction a game
        // Read before the store is closed, so the closing work is not part of the fill rate.
        const double fillSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        store.reset(); // SQLite checkpoints its WAL into the file on the last close
        const double perThousand = (storeBytes(where) - empty) / (answers / 1000.0);

        const Timing report = timing({classBin, "report", "--store", where}, runs);
        // This pupil exists only if at least eight games were stored; 10000 games give it 34.
        const Timing pupil =
            timing({classBin, "report", "--store", where, "--pupil", "Pupil 7"}, runs);
        const Timing exported = timing({classBin, "export", "answers", "--store", where}, runs);
        const Timing exportedGames = timing({classBin, "export", "games", "--store", where}, runs);
        std::printf("| %s | %d answers in %d games | %.0f answers a second, a game a transaction |"
                    " %.1f kB |",
                    isPostgres(where) ? "PostgreSQL" : "SQLite", answers, games,
                    answers / fillSeconds, perThousand / 1000);
        for (const Timing& t : {report, pupil, exported, exportedGames})
            std::printf(" %.0f ms (%.0f) |", t.median, t.slowest);
        // Only the slowest full report and the slowest answers export decide this, each against
        // one second; the other two timings are just printed.
        std::printf(" %s |\n", report.slowest < 1000 && exported.slowest < 1000 ? "yes" : "no");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "class_store_bench: %s\n", error.what());
        return 1;
    }
}
