// The encounter's picks: each one draw from the random source, used as an index
// into the fixed tables (or as a colour), with nothing remembered between picks.
#include "play/pickers.h"

#include "console/console.h"
#include "content/question_bank.h"
#include "play/game.h"
#include "play/random.h"

namespace {

constexpr std::uint32_t promptColours = 15; // 1 to 15: never black, never blinking

} // namespace

void pickOpponent() {
    opponentName = Text40(opponentNames[drawRandom(opponentCount)]);
}

void pickQuestion() {
    const StateCapital& row = stateCapitals[drawRandom(stateCount)];
    stateName = Text40(row.state);
    capitalName = Text40(row.capital);
}

void pickPromptColour() {
    setForeground(static_cast<int>(1 + drawRandom(promptColours)));
}
