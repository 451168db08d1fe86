// The run's table of won games: a fixed array of ten, kept in order as games come in.
#include "play/won_games.h"

WonGamesTable wonGames = {};

namespace {

double answersOnTheWay(const WonGame& game) {
    return game.rightCount + game.wrongCount;
}

} // namespace

MinutesSeconds minutesSeconds(std::uint64_t milliseconds) {
    const std::uint64_t seconds = milliseconds / 1000;
    return MinutesSeconds{seconds / 60, int(seconds % 60)};
}

bool ranksAbove(const WonGame& a, const WonGame& b) {
    if (answersOnTheWay(a) != answersOnTheWay(b)) return answersOnTheWay(a) < answersOnTheWay(b);
    return a.elapsedMs < b.elapsedMs;
}

int insertWonGame(WonGamesTable& table, const WonGame& game) {
    // A game that ties goes below the earlier one: the first to get there keeps its place.
    int place = 0;
    while (place < table.count && !ranksAbove(game, table.games[place]))
        ++place;
    if (place >= wonGamesKept) return 0;
    const int last = table.count < wonGamesKept ? table.count : wonGamesKept - 1;
    for (int i = last; i > place; --i)
        table.games[i] = table.games[i - 1];
    table.games[place] = game;
    if (table.count < wonGamesKept) ++table.count;
    return place + 1;
}
