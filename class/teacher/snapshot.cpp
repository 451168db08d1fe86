// The class as JSON for the teacher's page, from the same queries as `report`.
#include "class/teacher/snapshot.h"

#include "content/question_bank.h"

#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

namespace vclass {
namespace {

using nlohmann::json;

const char* endingText(Ending end) {
    return end == Ending::Won ? "won" : end == Ending::Break ? "break" : "playing";
}

json gameJson(const GameRow& game) {
    json row = {{"game", game.game},           {"pupil", game.pupil}, {"started", game.startedMs},
                {"end", endingText(game.end)}, {"level", game.level}, {"bestLevel", game.bestLevel},
                {"right", game.right},         {"wrong", game.wrong}};
    row["ended"] = game.endedMs ? json(*game.endedMs) : json(nullptr);
    return row;
}

// A pupil's wrong answer, counted: the same slip twice is one row with 2.
using Miss = std::tuple<std::string, std::string, std::string, std::string>;

// A page of a whole school's misses would be read by nobody and sent every second.
const int missesShownEach = 10;
const std::size_t missesShown = 2000;

} // namespace

std::string classSnapshot(Store& store, std::int64_t sinceMs, std::int64_t nowMs) {
    const GameFilter today{Period{sinceMs, std::nullopt}, std::nullopt};
    json playing = json::array(), finished = json::array();
    // A game of another day left unended is not today's class.
    for (const GameRow& game : store.games(today))
        (game.end == Ending::Playing ? playing : finished).push_back(gameJson(game));

    std::map<std::string, std::pair<int, int>> byState; // right, wrong
    std::map<Miss, int> misses;                         // pupil, state, capital, typed
    store.eachAnswer(today, [&](const AnswerRow& answer) {
        auto& counts = byState[std::string(answer.state)];
        (answer.right ? counts.first : counts.second) += 1;
        if (!answer.right)
            misses[{std::string(answer.pupil), std::string(answer.state),
                    std::string(answer.capital), std::string(answer.answer)}] += 1;
    });

    json states = json::array();
    for (const StateCapital& entry : stateCapitals) {
        const auto counts = byState[entry.state];
        states.push_back({{"state", entry.state},
                          {"capital", entry.capital},
                          {"right", counts.first},
                          {"wrong", counts.second}});
    }
    json missed = json::array();
    std::map<std::string, int> shownOf;
    for (const auto& [miss, count] : misses) {
        const auto& [pupil, state, capital, typed] = miss;
        if (++shownOf[pupil] > missesShownEach || missed.size() >= missesShown) continue;
        missed.push_back({{"pupil", pupil},
                          {"state", state},
                          {"capital", capital},
                          {"typed", typed},
                          {"times", count}});
    }
    const json snapshot = {{"since", sinceMs},          {"now", nowMs},     {"playing", playing},
                           {"finished", finished},      {"states", states}, {"missed", missed},
                           {"missedAll", misses.size()}};
    // A name is what the pupil typed: bytes that are not UTF-8 are shown replaced, not lost
    // to an exception.
    return snapshot.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace vclass
