// What the views share: the store they read, chosen by --store or --system, and the games
// they look at, chosen by --pupil, --since, --until and --before.
#pragma once

#include "class/common/options.h"
#include "class/store/store.h"

#include <memory>
#include <string>

namespace vclass {

// The store as the options name it, opened; on failure says why and returns nullptr. A
// store file that is not there is not made: a view says so instead.
std::unique_ptr<Store> openViewStore(const std::string& command, const Options& options);
// The games that --pupil, --since, --until and --before choose; on a date that is not one
// says so and returns nullopt.
std::optional<GameFilter> chosenGames(const std::string& command, const Options& options);

} // namespace vclass
