// The game's screens as the driver recognises them on the terminal model: the name
// entry, the menu, the questions of the game and of the contest, the board's score
// panel, the victory and the high scores; and the capital that answers each question.
#pragma once

#include "tests/model/terminal_model.h"

#include <optional>
#include <string>

namespace bench {

inline const std::string playerName = "Ann Lee";

bool namePromptShown(const TerminalModel& m);
bool nameConfirmationShown(const TerminalModel& m);
bool menuShown(const TerminalModel& m);

// The state asked about, once a question (the game's or the contest's) stands on row 20
// with the cursor after it and nothing typed yet.
std::optional<std::string> questionAsked(const TerminalModel& m);
// The answer typed so far after the question, as the echo shows it.
std::string answerShown(const TerminalModel& m);
// The contest's "Capital N of 50": N, or nothing on any other screen.
std::optional<int> contestQuestionNumber(const TerminalModel& m);

struct ScorePanel {
    int level = 0;
    int right = 0;
    int wrong = 0;
};
// The board's row 16, when the board is up.
std::optional<ScorePanel> scorePanel(const TerminalModel& m);

bool verdictShown(const TerminalModel& m, bool right);
bool victoryShown(const TerminalModel& m);
bool highScoresShown(const TerminalModel& m);
// A row asking for a key ("Press any key ...", "press a key"), whatever the screen.
bool keyAskedFor(const TerminalModel& m);
// The counter of an information screen at (column, row), 0-based: "[20]" to "[01]".
std::optional<std::string> counterShown(const TerminalModel& m, int column, int row);

// The capital of a state of the question bank; fails the run for any other name.
std::string capitalOf(const std::string& state);

bool baselineScreenShown(const TerminalModel& m);

} // namespace bench
