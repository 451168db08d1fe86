// Opening the store and reading the choice of games for the views.
#include "class/views/view_support.h"
#include "class/common/paths.h"
#include "class/common/times.h"

#include <cstdio>
#include <sys/stat.h>

namespace vclass {

// Turns the shared options into an open store and a filter of games. openViewStore reports a
// failure on standard error and returns null, so its callers only have to choose an exit status.
// chosenGames leaves unset whatever was not asked for, and an unset field does not narrow the
// choice.
std::unique_ptr<Store> openViewStore(const std::string& command, const Options& options) {
    try {
        std::string where = options.get("store").value_or("");
        if (where.empty()) where = defaultStorePath(systemService(options.has("system")));
        struct stat file;
        // Only a file path can be looked up with stat; an address containing :// goes straight to
        // Store::open.
        if (where.find("://") == std::string::npos && stat(where.c_str(), &file) != 0) {
            std::fprintf(stderr, "%s: no class record at %s (--store PATH names another)\n",
                         command.c_str(), where.c_str());
            return nullptr;
        }
        return Store::open(where);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), error.what());
        return nullptr;
    }
}

std::optional<GameFilter> chosenGames(const std::string& command, const Options& options) {
    GameFilter filter;
    filter.pupil = options.get("pupil");
    struct Bound {
        const char* option;
        std::optional<std::int64_t> (*day)(const std::string&);
        std::optional<std::int64_t> Period::*field;
    };
    // Both until and before fill untilMs, and the later entry would win if both were given; the
    // commands here accept one or the other.
    for (const Bound& bound :
         {Bound{"since", startOfDay, &Period::fromMs}, Bound{"until", endOfDay, &Period::untilMs},
          Bound{"before", startOfDay, &Period::untilMs}}) {
        const auto text = options.get(bound.option);
        if (!text) continue;
        const auto ms = bound.day(*text);
        if (!ms) {
            usageError(command, "--" + std::string(bound.option) +
                                    " takes a date as YYYY-MM-DD, not '" + *text + "'");
            return std::nullopt;
        }
        filter.started.*bound.field = ms;
    }
    return filter;
}

} // namespace vclass
