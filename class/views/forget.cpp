// veltrano-class forget: deletes a pupil's games, or those before a date, and only when the
// teacher has seen how many and confirmed with --yes.
#include "class/views/text.h"
#include "class/views/view_support.h"
#include "class/views/views.h"

#include <cstdio>

namespace vclass {
namespace {

// Counts or deletes the games that the options choose. One filter, built by chosenGames, serves
// both the count shown without --yes and the deletion, so the two select by the same rule. The
// arguments are all checked before the store is opened.
const char help[] =
    "Usage: veltrano-class forget --pupil NAME|--before DATE [--yes] [OPTION]...\n"
    "Deletes games from the class's record, with their answers: a pupil's (--pupil), those\n"
    "started before a date (--before), or a pupil's before a date (both). Without --yes it\n"
    "only says how many games it would delete.\n"
    "\n"
    "      --pupil NAME   the games of this pupil, the name exactly as typed\n"
    "      --before DATE  the games started before DATE (YYYY-MM-DD)\n"
    "      --yes          delete them\n"
    "      --store PATH   the store: an SQLite file or a postgresql:// address\n"
    "      --system       the system service's store (/var/lib/veltrano/class.db)\n"
    "      --help         print this help and exit\n";

// Shared by both messages: 1 gives "1 game", while 0 and 2 give "0 games" and "2 games".
std::string gamesText(int count) {
    return std::to_string(count) + (count == 1 ? " game" : " games");
}

} // namespace

int forgetCommand(int argc, char** argv) {
    const std::string command = "veltrano-class forget";
    Options options;
    if (auto status = readOptions(
            command, argc, argv,
            {{"pupil", true}, {"before", true}, {"yes", false}, {"store", true}, {"system", false}},
            help, options))
        return *status;
    // A stray word stops the command, so a name typed with a space and no quotes does not delete
    // the games of its first part.
    if (!options.words.empty())
        return usageError(command, "unexpected argument '" + options.words[0] + "'");
    // Without either option the filter would have no pupil and no bounds, and so would choose the
    // whole record.
    if (!options.has("pupil") && !options.has("before"))
        return usageError(command, "say which games: --pupil NAME or --before DATE");
    const auto filter = chosenGames(command, options);
    if (!filter) return 2;
    auto store = openViewStore(command, options);
    if (!store) return 1;
    try {
        // Leaves before forget() is reached. The count holds for this moment only: games recorded
        // before the second run are chosen afresh by it.
        if (!options.has("yes")) {
            std::printf("Would delete %s; run again with --yes to delete them.\n",
                        gamesText(store->countGames(*filter)).c_str());
            return 0;
        }
        std::printf("Deleted %s.\n", gamesText(store->forget(*filter)).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), error.what());
        return 1;
    }
    return 0;
}

} // namespace vclass
