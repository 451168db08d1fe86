// The game loop (a placeholder until the board and question bank land).
#include "play/game.h"

void playGame() {}
