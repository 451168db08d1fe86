// A program of the game alone: play/ and the console, no front end. That it links at all
// shows that the game room stands without the rooms above it.
#include "play/game.h"

int main() {
    playGame();
}
