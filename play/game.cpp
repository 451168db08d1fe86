// The game loop: the start of a game, then one encounter after another, each a
// question, the player's answer, its judgement and the board brought up to date; at
// the goal the contest, and after a lost one the way back to the start.
#include "play/game.h"

#include "console/console.h"
#include "play/board.h"
#include "play/contest.h"
#include "play/percent_bar.h"
#include "play/pickers.h"
#include "play/player.h"
#include "play/random.h"
#include "record/record.h"

GameState gameState = {0, 0, 0};
Text40 opponentName;
Text40 stateName;
Text40 capitalName;
Text40 answerText;

namespace {

constexpr int nameRow = 15;
constexpr int opponentRow = 18;
constexpr int promptRow = 19;
constexpr int questionRow = 20;
constexpr int textColumn = 14; // columns 1 to 13 of rows 18 to 20 are never written

constexpr int colourName = 13;
constexpr int colourOpponent = 4;
constexpr int colourWhite = 15;
constexpr int colourQuestion = 5;
constexpr int colourState = 14;
constexpr int colourVerdict = 143; // white, blinking
constexpr int colourBlank = 7;     // the board's unwritten cells: plain light grey on black
constexpr int colourKeeper = 4;    // THUNDERGRUMBLES, in the opponents' colour

void askQuestion() {
    setForeground(colourOpponent);
    moveCursor(textColumn, opponentRow);
    clearToLineEnd();
    putText(opponentName);
    setForeground(colourWhite);
    putLine(" sees you !!");

    // The prompt is written over itself, so only its colour changes from one encounter to the next.
    pickPromptColour();
    moveCursor(textColumn, promptRow);
    putLine("I will let you pass if you tell me...");

    askCapitalOfState();
}

// The count goes up before the verdict shows it; the level moves only after the pause.
void judgeAnswer() {
    moveCursor(textColumn, questionRow);
    clearToLineEnd();
    setForeground(colourVerdict);
    // Exact: the same length and the same bytes, no trimming, no folding of case.
    const bool right = answerText == capitalName;
    // Recorded before the verdict's pause, which is not the player's time.
    const int levelAfter = right                 ? gameState.level + 1
                           : gameState.level > 0 ? gameState.level - 1
                                                 : 0;
    recordAnswerJudged(stateName, opponentName, answerText, right, levelAfter, false);
    if (right) {
        gameState.rightCount += 1;
        showRightVerdict(gameState.rightCount);
        ++gameState.level;
    } else {
        gameState.wrongCount += 1;
        noteMissedState(stateName);
        showWrongVerdict(gameState.wrongCount);
        if (gameState.level > 0) --gameState.level;
    }
    showLevel(gameState.level);
    drawTrackMarker(gameState.level);
}

// The board on a cleared screen with the player's name on it.
void putUpBoard() {
    clearScreen();
    showBoard();
    moveCursor(1, nameRow);
    setForeground(colourName);
    putText(playerName);
}

} // namespace

// Clearing the row also takes away the previous verdict.
void askCapitalOfState() {
    setForeground(colourQuestion);
    moveCursor(textColumn, questionRow);
    clearToLineEnd();
    putText("What is the capital of ");
    setForeground(colourState);
    putText(stateName);
    setForeground(colourQuestion);
    putText("? ");
    recordQuestionAsked();
}

void readAnswer() {
    setForeground(colourWhite);
    answerText = readLine(Text40::capacity);
}

void startGame() {
    gameState = GameState{0, 0, 0};
    seedRandom();
    recordGameStarted(playerName);
    putUpBoard();
    startJourney(); // the first question follows at once
}

void resumeAtStart() {
    gameState.level = 0;
    setForeground(colourBlank); // not the blinking white the contest's last verdict left
    putUpBoard();
    showLevel(gameState.level);
    showRightCount(gameState.rightCount);
    showWrongCount(gameState.wrongCount);
    drawTrackMarker(gameState.level);
    drawPercentBar(gameState.rightCount, gameState.wrongCount);
}

bool playEncounter() {
    pickOpponent();
    pickQuestion();
    askQuestion();
    readAnswer();
    judgeAnswer();
    if (gameState.level >= goalLevel) return true; // the last answer leaves the bar as it was
    drawPercentBar(gameState.rightCount, gameState.wrongCount);
    return false;
}

void announceContest() {
    setForeground(colourWhite);
    for (int row = opponentRow; row <= questionRow; ++row) {
        moveCursor(textColumn, row);
        clearToLineEnd();
    }
    moveCursor(textColumn, questionRow);
    setForeground(colourKeeper);
    putText("THUNDERGRUMBLES");
    setForeground(colourWhite);
    putText(" guards the goal !! Press any key to face him.");
    // Keys typed before the line stood (a second Enter after the last answer, say) are
    // slips, not the contest's first answer.
    dropTypedKeys();
    // A key without a character comes as two codes; both belong to this one key press.
    if (readKey() == 0) readKey();
}

void playGame() {
    startGame();
    for (;;) {
        while (!playEncounter()) {
        }
        announceContest();
        if (playContest()) return; // won: the victory screen has had its key
        resumeAtStart();
    }
}
