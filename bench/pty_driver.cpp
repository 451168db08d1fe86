// The benchmark driver: runs the game, the ncursesw baseline and the ncurses replay on
// pseudo-terminals of 80 x 25, and writes every figure beside its target (bench/method.md
// says how each is measured).
#include "bench/common.h"
#include "bench/pty_program.h"
#include "bench/report.h"
#include "bench/startup_echo.h"
#include "bench/timed_session.h"
#include "bench/whole_game.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

using bench::Options;

// Reads the options in any order. A name given twice keeps its last value, except --term, which
// gathers them all.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current one and moves the loop's own index onto it, so the
        // loop does not read the value as an option. It is called inside the matching branch, so
        // --quick consumes nothing.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) bench::failRun("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--game")
            options.game = value();
        else if (arg == "--baseline")
            options.baseline = value();
        else if (arg == "--replay")
            options.replay = value();
        else if (arg == "--alloc-counter")
            options.allocCounter = value();
        else if (arg == "--faketime")
            options.faketime = value();
        else if (arg == "--out")
            options.out = value();
        else if (arg == "--only")
            options.only = value();
        else if (arg == "--term")
            options.terms.push_back(value());
        else if (arg == "--dump")
            options.dump = value();
        else if (arg == "--quick")
            options.quick = true;
        else
            bench::failRun("unknown option " + arg);
    }
    // These six are needed even when --only picks a part that does not use them all.
    if (options.game.empty() || options.baseline.empty() || options.replay.empty() ||
        options.allocCounter.empty() || options.faketime.empty() || options.out.empty())
        bench::failRun(
            "usage: pty_driver --game BIN --baseline BIN --replay BIN --alloc-counter SO "
            "--faketime SO --out FILE [--quick] [--only startup|echo|session|game] "
            "[--term NAME]... [--dump DIR]");
    // The defaults stand in when no --term was given; one --term replaces both and is not added to
    // them.
    if (options.terms.empty()) options.terms = {"xterm-256color", "tmux-256color"};
    return options;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever is thrown below, apart from a failed whole-game run, ends in the handler at the
    // bottom: the message goes to stderr and the exit status is 1.
    try {
        const Options options = parseOptions(argc, argv);
        // Line by line, so that each progress message shows before its long measurement, also when
        // stdout is a pipe or a file and would be fully buffered.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        // Must come before the first program is started, because PtyProgram looks at the folder in
        // its constructor to open its output file.
        if (!options.dump.empty()) bench::keepOutputIn(options.dump);
        bench::RunResults results;
        if (options.runs("startup")) {
            std::printf("start-up, 20 runs each of the game and the baseline...\n");
            bench::measureStartUp(options, 20, results.timing);
        }
        if (options.runs("echo")) {
            std::printf("key to echo, 400 keys each of the game and the ncurses replay...\n");
            bench::measureEcho(options, 400, results.timing);
        }
        if (options.runs("game"))
            for (const std::string& term : options.terms) {
                std::printf("the whole game under %s, its clocks twenty times fast, and its "
                            "ncurses replay...\n",
                            term.c_str());
                try {
                    results.games.push_back(bench::runWholeGame(options, term));
                } catch (const std::exception& error) {
                    // The other parts still run; the report tells where this one stopped.
                    std::fprintf(stderr, "pty_driver: %s\n", error.what());
                    // A failed run still gets an entry with its terminal's name, so results.games
                    // holds one for each terminal asked for, in the same order.
                    bench::GameRunResults failed;
                    failed.term = term;
                    failed.failure = error.what();
                    results.games.push_back(failed);
                }
            }
        if (options.runs("session")) {
            std::printf("the timed session: name, %s idle at the menu, both countdowns, five "
                        "encounters%s...\n",
                        options.quick ? "5 s" : "60 s",
                        options.quick ? ", the game's clocks twenty times fast"
                                      : " (about four minutes)");
            // An exception from here is not caught on the spot as the whole game's is; it goes to
            // the outer handler, and no report is written.
            results.session = bench::runTimedSession(options);
        }
        // Written once, after all the chosen parts, so it can set their figures side by side.
        bench::writeReport(options, results);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pty_driver: %s\n", error.what());
        return 1;
    }
}
