// Veltrano's entry point: takes the console over and hands over to the start-up screen.
#include "console/console.h"
#include "frontend/startup.h"

int main() {
    startConsole();
    runVeltrano();
}
