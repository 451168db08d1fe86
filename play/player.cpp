// The player's name and the header: kept here, below the front end, since the game
// writes the name on its board and the victory screen stands under the header.
#include "play/player.h"

#include "console/console.h"

Text40 playerName;

namespace {

constexpr int colourTitle = 11;
constexpr int colourNotice = 8;

} // namespace

void drawHeader() {
    setForeground(colourTitle);
    putLine("           Veltrano");
    setForeground(colourNotice);
    putLine("          Learn the capitals of the fifty states, one level at a time");
}
