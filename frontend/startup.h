// Start-up, the player's name and the main menu: the program's entry and main loop.
#pragma once

// The start-up screen: reads the name into playerName and has it confirmed.
void askPlayerName();
// The menu loop; returns only for Quit, with the screen cleared.
void runMainMenu();
// Name entry, then the menu, then the end of the program with status 0.
[[noreturn]] void runVeltrano();
