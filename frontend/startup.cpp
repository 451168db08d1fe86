// Start-up screen, name entry with its confirmation, and the main menu with its dispatch.
#include "frontend/startup.h"

#include "console/console.h"
#include "frontend/high_scores.h"
#include "frontend/info_screens.h"
#include "play/game.h"
#include "play/player.h"

namespace {

constexpr int colourText = 7;
constexpr int colourKey = 14;

struct MenuEntry {
    char key;
    const char* label;
    int row;
};

// Used for drawing only; the keys are acted on by the switch in runMainMenu, so a new entry needs
// a change in both.
constexpr MenuEntry menuEntries[] = {
    {'1', "...Instructions", 9}, {'2', "...Play Game", 10}, {'3', "...State Capitals", 11},
    {'4', "...High Scores", 12}, {'5', "...Quit", 13},
};

constexpr int menuColumn = 25;

// Shifts ASCII a to z only, 'n' (110) to 'N' (78); other codes come back unchanged.
std::uint8_t upperCase(std::uint8_t key) {
    return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

void drawMenu() {
    clearScreen();
    drawHeader();
    for (const MenuEntry& entry : menuEntries) {
        setForeground(colourKey);
        moveCursor(menuColumn, entry.row);
        putChar(static_cast<std::uint8_t>(entry.key));
        setForeground(colourText);
        putLine(entry.label);
    }
}

} // namespace

void askPlayerName() {
    for (;;) {
        clearScreen();
        drawHeader();
        setForeground(colourText);
        moveCursor(1, 12);
        putLine("What is your name? ");
        setForeground(colourKey);
        playerName = readLine(Text40::capacity);
        // Row 13 is cleared before row 12, so the cursor ends at the start of row 12, where the
        // name replaces the question.
        moveCursor(1, 13);
        clearToLineEnd();
        moveCursor(1, 12);
        clearToLineEnd();
        setForeground(colourText);
        putText(playerName);
        putText("? ");
        // Only n or N asks again, and the next entry overwrites playerName; any other key accepts
        // the name.
        if (upperCase(readKey()) != 'N') return;
    }
}

void runMainMenu() {
    for (;;) {
        drawMenu();
        setForeground(colourKey);
        switch (readKey()) {
        case '1': showInstructions(); break;
        case '3': showCapitalsReference(); break;
        case '4': showHighScores(); break;
        case '5': clearScreen(); return;
        // Not just '2': every key without a case of its own starts a game.
        default: playGame(); break;
        }
    }
}

void runVeltrano() {
    askPlayerName();
    runMainMenu();
    // Reached only after Quit; runVeltrano is declared [[noreturn]], so this call must not come
    // back.
    endProgram(0);
}
