// The information screens (placeholders until the pictures land).
#include "frontend/info_screens.h"

void showInstructions() {}
void showCapitalsReference() {}
void runCountdown(int, int) {}
