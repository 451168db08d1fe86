// veltrano-class report: the class at a glance, one row a pupil, then the capitals missed
// most with their commonest wrong answers; or one pupil's games with --pupil.
#include "class/common/times.h"
#include "class/views/text.h"
#include "class/views/view_support.h"
#include "class/views/views.h"

#include <cstdio>

namespace vclass {
namespace {

// Prints the record as aligned text tables, for the whole class or for one pupil. reportCommand
// picks the form by whether the filter names a pupil, fetches rows from the store and passes them
// to the print functions. Those turn each row into text cells, with typed text made printable by
// shown(), and printTable then measures the cells before it prints any of them. The list of misses
// follows in both forms and uses the same filter as the table above it.
const char help[] =
    "Usage: veltrano-class report [OPTION]...\n"
    "The class's record at a glance: one row a pupil (games, best level, right, wrong,\n"
    "percentage, contests won), then the capitals missed most with their commonest wrong\n"
    "answers.\n"
    "\n"
    "      --pupil NAME   one pupil's games and misses instead\n"
    "      --since DATE   only games started on DATE (YYYY-MM-DD) or later\n"
    "      --until DATE   only games started on DATE or earlier\n"
    "      --store PATH   the store: an SQLite file or a postgresql:// address\n"
    "      --system       the system service's store (/var/lib/veltrano/class.db)\n"
    "      --help         print this help and exit\n";

// Limits handed to the store's misses(): how many capitals to list, and how many wrong answers to
// name for each.
const int missesShown = 10;
const int answersShown = 3;

// The width is given as 0 where the tables are described, since printTable works it out; `right`
// aligns the column to the right, as the numbers are.
struct Column {
    const char* title;
    int width;
    bool right;
};

// Needs at least as many cells as columns, because it indexes the cells by column.
void printRow(const std::vector<Column>& columns, const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) line += "  ";
        line += padded(cells[i], columns[i].width, columns[i].right);
    }
    // Padding after a last column aligned to the left, or after empty cells at the end, would only
    // leave invisible spaces on the line.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    std::printf("%s\n", line.c_str());
}

// A table whose columns are as wide as their widest cell.
void printTable(std::vector<Column> columns, const std::vector<std::vector<std::string>>& rows) {
    // The columns were taken by value, so the widths are set in this call's own copy. Each starts
    // from its title, which keeps a table with short cells from cutting its headings: "Games"
    // needs 5 columns even when every count is one digit. As no cell is wider than the final
    // width, padded() only adds spaces here.
    std::vector<std::string> titles;
    for (Column& column : columns) {
        column.width = displayWidth(column.title);
        titles.push_back(column.title);
    }
    for (const auto& row : rows)
        for (std::size_t i = 0; i < columns.size(); ++i)
            columns[i].width = std::max(columns[i].width, displayWidth(row[i]));
    printRow(columns, titles);
    for (const auto& row : rows)
        printRow(columns, row);
}

void printPupils(const std::vector<PupilRow>& pupils) {
    std::vector<std::vector<std::string>> rows;
    // Names are escaped before they reach the table, so that the widths are measured on the text
    // that is printed: a typed tab takes the four columns of \x09.
    for (const PupilRow& pupil : pupils)
        rows.push_back({shown(pupil.pupil), std::to_string(pupil.games),
                        std::to_string(pupil.bestLevel), std::to_string(pupil.right),
                        std::to_string(pupil.wrong), percent(pupil.right, pupil.wrong),
                        std::to_string(pupil.contestsWon)});
    printTable({{"Pupil", 0, false},
                {"Games", 0, true},
                {"Best level", 0, true},
                {"Right", 0, true},
                {"Wrong", 0, true},
                {"Percent", 0, true},
                {"Contests won", 0, true}},
               rows);
}

const char* endingText(Ending end) {
    switch (end) {
    case Ending::Won: return "won";
    case Ending::Break: return "break";
    case Ending::Playing: break;
    }
    // Playing leaves the switch and ends here, as would a value outside the three cases, so the
    // function returns a string on every path.
    return "playing";
}

void printGames(const std::vector<GameRow>& games) {
    std::vector<std::vector<std::string>> rows;
    // A game without an end time gets an empty cell, as printTable reads a cell for every column.
    for (const GameRow& game : games)
        rows.push_back({localTime(game.startedMs), game.endedMs ? localTime(*game.endedMs) : "",
                        endingText(game.end), std::to_string(game.bestLevel),
                        std::to_string(game.right), std::to_string(game.wrong),
                        percent(game.right, game.wrong), std::to_string(game.contestsLost)});
    printTable({{"Started", 0, false},
                {"Ended", 0, false},
                {"End", 0, false},
                {"Best level", 0, true},
                {"Right", 0, true},
                {"Wrong", 0, true},
                {"Percent", 0, true},
                {"Contests lost", 0, true}},
               rows);
}

void printMisses(const std::vector<MissRow>& misses, const char* title) {
    std::printf("\n%s\n", title);
    if (misses.empty()) std::printf("  none\n");
    for (const MissRow& miss : misses) {
        std::string line = "  \"" + shown(miss.capital) + "\" (" + shown(miss.state) +
                           "), missed " + times(miss.misses) + ":";
        // The first answer follows the colon after a space and the others after a comma, as in:
        // "Juneau" (Alaska), missed 3 times: "Anchorage" twice, "Sitka" once. The std::string is
        // needed because two character pointers cannot be added.
        for (std::size_t i = 0; i < miss.answers.size(); ++i)
            line += std::string(i ? ", " : " ") + "\"" + shown(miss.answers[i].first) + "\" " +
                    times(miss.answers[i].second);
        std::printf("%s\n", line.c_str());
    }
}

} // namespace

int reportCommand(int argc, char** argv) {
    const std::string command = "veltrano-class report";
    Options options;
    if (auto status = readOptions(
            command, argc, argv,
            {{"pupil", true}, {"since", true}, {"until", true}, {"store", true}, {"system", false}},
            help, options))
        return *status;
    if (!options.words.empty())
        return usageError(command, "unexpected argument '" + options.words[0] + "'");
    const auto filter = chosenGames(command, options);
    if (!filter) return 2;
    auto store = openViewStore(command, options);
    if (!store) return 1;
    try {
        if (filter->pupil) {
            const auto pupils = store->pupils(*filter);
            // Has to come before front(), which is undefined on an empty vector. A misspelt name
            // ends here too, with status 0, since an empty result is not a failure.
            if (pupils.empty()) {
                std::printf("No games of %s.\n", shown(*filter->pupil).c_str());
                return 0;
            }
            // The filter names one pupil, so the first row is the summary wanted.
            const PupilRow& pupil = pupils.front();
            std::printf("%s: %d %s, best level %d, %d right, %d wrong (%s), %d %s won\n\n",
                        shown(pupil.pupil).c_str(), pupil.games,
                        pupil.games == 1 ? "game" : "games", pupil.bestLevel, pupil.right,
                        pupil.wrong, percent(pupil.right, pupil.wrong).c_str(), pupil.contestsWon,
                        pupil.contestsWon == 1 ? "contest" : "contests");
            printGames(store->games(*filter));
            printMisses(store->misses(*filter, missesShown, answersShown), "Capitals missed most");
        } else {
            // Empty here means that no game fits the dates either, as --since and --until are part
            // of the same filter.
            const auto pupils = store->pupils(*filter);
            if (pupils.empty()) {
                std::printf("No games recorded.\n");
                return 0;
            }
            printPupils(pupils);
            printMisses(store->misses(*filter, missesShown, answersShown),
                        "Capitals the class missed most");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), error.what());
        return 1;
    }
    // The results of the printf calls are not looked at one by one. fflush brings out a failure in
    // the text still buffered, and ferror remembers one from an earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the report\n", command.c_str());
        return 1;
    }
    return 0;
}

} // namespace vclass
