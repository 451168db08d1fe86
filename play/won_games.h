// The games won in this run, best first. They are kept in memory only, so the table
// lasts until Quit; a game ranks by the answers it took to reach the goal, then by time.
#pragma once

#include "console/screen_types.h"

#include <cstdint>

inline constexpr int wonGamesKept = 10;

struct WonGame {
    Text40 player;
    double rightCount; // the game's counts when the contest was won
    double wrongCount;
    std::uint64_t elapsedMs;         // from the game's first question to the victory
    std::uint32_t contestsTried;     // the won one and every lost one before it
    std::uint32_t contestRightCount; // right answers in all those contests
};

struct WonGamesTable {
    WonGame games[wonGamesKept]; // the first `count` hold games, best first
    int count;
};

// The run's won games; empty at start.
extern WonGamesTable wonGames;

struct MinutesSeconds {
    std::uint64_t minutes;
    int seconds; // 0 to 59
};

// A time in whole minutes and seconds, the part of a second left over dropped.
MinutesSeconds minutesSeconds(std::uint64_t milliseconds);

// True when `a` ranks above `b`: fewer answers on the way, or as many in less time.
bool ranksAbove(const WonGame& a, const WonGame& b);
// Puts `game` in its place, after every game that ranks as high; the eleventh falls off.
// Returns its rank, 1 to 10, or 0 when it ranks below ten games already there.
int insertWonGame(WonGamesTable& table, const WonGame& game);
