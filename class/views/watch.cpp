// veltrano-class watch: the games being played now as a live table, like top. It reads the
// store when the store says it changed (inotify, or PostgreSQL's NOTIFY), at most a few
// times a second, and otherwise once a minute; q or Ctrl-C ends it.
#include "class/common/times.h"
#include "class/views/text.h"
#include "class/views/view_support.h"
#include "class/views/views.h"

#include <csignal>
#include <cstdio>
#include <curses.h>

namespace vclass {
namespace {

const char help[] =
    "Usage: veltrano-class watch [OPTION]...\n"
    "A live table of the games being played now: each pupil's level as a bar over the\n"
    "fifty levels, right, wrong and percentage, updated as answers arrive. q or Ctrl-C\n"
    "ends it.\n"
    "\n"
    "      --store PATH   the store: an SQLite file or a postgresql:// address\n"
    "      --system       the system service's store (/var/lib/veltrano/class.db)\n"
    "      --help         print this help and exit\n";

volatile std::sig_atomic_t stopRequested = 0; // set by SIGINT, SIGTERM and SIGHUP

const int shortestReadMs = 250;   // no more than four reads a second however busy the class
const int longestQuietMs = 60000; // and one a minute should a change go unnoticed
const int clockMs = 1000;         // the heading's clock, drawn from what was read last
const int nameColumns = 16;

// The screen, made and restored by ncurses; restored also when the table throws.
class Screen {
  public:
    Screen() {
        initscr();
        cbreak();
        noecho();
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        curs_set(0);
    }
    ~Screen() { endwin(); }
};

std::string bar(int level, int width) {
    const int filled = std::min(level, 50) * width / 50;
    return std::string(filled, '#') + std::string(width - filled, '.');
}

void draw(const std::vector<GameRow>& games) {
    erase();
    const int barWidth = std::clamp(COLS - nameColumns - 27, 10, 50);
    std::string heading =
        padded("veltrano-class watch: " + std::to_string(games.size()) + " playing", COLS - 30) +
        padded(localTime(nowMs()), 19) + "  q quits";
    mvaddstr(0, 0, heading.c_str());
    std::string titles = padded("Pupil", nameColumns) + " " + padded("Level", barWidth + 4) +
                         padded("Right", 6, true) + padded("Wrong", 6, true) + padded("%", 6, true);
    attron(A_BOLD);
    mvaddstr(2, 0, titles.c_str());
    attroff(A_BOLD);
    int row = 3;
    for (const GameRow& game : games) {
        if (row >= LINES) break;
        std::string line = padded(shown(game.pupil), nameColumns) + " " +
                           bar(game.level, barWidth) + padded(std::to_string(game.level), 4, true) +
                           padded(std::to_string(game.right), 6, true) +
                           padded(std::to_string(game.wrong), 6, true) +
                           padded(percent(game.right, game.wrong), 6, true);
        mvaddstr(row++, 0, line.c_str());
    }
    if (games.empty()) mvaddstr(3, 0, "Nobody is playing.");
    refresh();
}

// True when a key asks to quit; reads every key waiting.
bool quitKey() {
    int key;
    bool quit = false;
    while ((key = getch()) != ERR)
        if (key == 'q' || key == 'Q' || key == 3) quit = true;
    return quit;
}

void watchLoop(Store& store) {
    std::vector<GameRow> games;
    std::int64_t lastRead = 0, lastDrawn = 0;
    bool due = true;
    while (!stopRequested) {
        const std::int64_t now = nowMs();
        if (due && now - lastRead >= shortestReadMs) {
            games = store.playing();
            lastRead = now;
            lastDrawn = 0;
            due = false;
        }
        if (now - lastDrawn >= clockMs) {
            draw(games);
            lastDrawn = now;
        }
        if (quitKey()) return;
        // The wait ends on a change; keys are looked at every quarter of a second.
        if (store.waitForChange(shortestReadMs)) due = true;
        if (nowMs() - lastRead >= longestQuietMs) due = true;
    }
}

} // namespace

int watchCommand(int argc, char** argv) {
    const std::string command = "veltrano-class watch";
    Options options;
    if (auto status =
            readOptions(command, argc, argv, {{"store", true}, {"system", false}}, help, options))
        return *status;
    if (!options.words.empty())
        return usageError(command, "unexpected argument '" + options.words[0] + "'");
    auto store = openViewStore(command, options);
    if (!store) return 1;
    struct sigaction stop {};
    stop.sa_handler = [](int) { stopRequested = 1; };
    sigemptyset(&stop.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &stop, nullptr);
    std::string failure;
    {
        Screen screen;
        try {
            watchLoop(*store);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), failure.c_str());
        return 1;
    }
    return 0;
}

} // namespace vclass
