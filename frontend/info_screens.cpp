// The two information screens: each paints its picture over the menu, counts down
// twenty steps at a fixed place and returns; no key is read, so keys typed
// meanwhile wait for the menu.
#include "frontend/info_screens.h"

#include "console/console.h"
#include "console/image.h"
#include "content/capitals_image.h"
#include "content/instructions_image.h"

namespace {

constexpr int topLeftCell = 0;
constexpr int countdownColour = 15;
constexpr int countdownSteps = 20;
constexpr int countdownStepMs = 3333;

void showPicture(const CrunchedImage& picture) {
    uncrunchImage(picture.bytes, picture.length, topLeftCell);
}

} // namespace

void showInstructions() {
    showPicture(instructionsImage);
    runCountdown(60, 14); // on the blanks after the box's last text line
}

void showCapitalsReference() {
    showPicture(capitalsImage);
    runCountdown(75, 21); // right of the empty group-3 place
}

void runCountdown(int column, int row) {
    setForeground(countdownColour);
    for (int n = countdownSteps; n >= 1; --n) {
        const char counter[] = {'[', char('0' + n / 10), char('0' + n % 10), ']', '\0'};
        moveCursor(column, row);
        putText(counter);
        pauseMs(countdownStepMs);
    }
}
