// The board: its picture and the fields on it that change after every answer.
#include "play/board.h"

#include "console/console.h"
#include "console/image.h"
#include "content/board_image.h"

namespace {

constexpr int panelRow = 16;
constexpr int levelColumn = 8;
constexpr int rightCountColumn = 32;
constexpr int wrongCountColumn = 56;
constexpr int colourLevel = 15;
constexpr int colourRight = 10;
constexpr int colourWrong = 12;

constexpr int trackRow = 24;
constexpr int trackStart = 14; // the marker's column at level 0
constexpr int lastMarkedLevel = 49;
constexpr int colourMarker = 10;
constexpr std::uint8_t markerFace = 2;

constexpr int verdictPauseMs = 3000;

void showCount(double count, int colour, int column) {
    setForeground(colour);
    moveCursor(column, panelRow);
    putNumber(static_cast<long>(count));
}

// The message stays up through the pause, and the count changes only after it.
void showVerdict(const char* message, double count, int colour, int column) {
    putLine(message);
    pauseMs(verdictPauseMs);
    showCount(count, colour, column);
}

} // namespace

void showBoard() {
    uncrunchImage(boardImage.bytes, boardImage.length, 0);
}

void showLevel(std::uint8_t level) {
    setForeground(colourLevel);
    moveCursor(levelColumn, panelRow);
    putNumber(level);
    if (level < 10) putChar(' '); // clears the second digit after a fall from 10 to 9
}

void showRightVerdict(double rightCount) {
    showVerdict("You may pass !!", rightCount, colourRight, rightCountColumn);
}

void showWrongVerdict(double wrongCount) {
    showVerdict("You are not going anywhere !!", wrongCount, colourWrong, wrongCountColumn);
}

void showRightCount(double rightCount) {
    showCount(rightCount, colourRight, rightCountColumn);
}

void showWrongCount(double wrongCount) {
    showCount(wrongCount, colourWrong, wrongCountColumn);
}

void drawTrackMarker(std::uint8_t level) {
    setForeground(colourMarker);
    moveCursor(trackStart, trackRow);
    clearToLineEnd();
    if (level > lastMarkedLevel) return;
    moveCursor(trackStart + level, trackRow);
    putChar(markerFace);
}
