// Reading the game's screens off the terminal model.
#include "bench/screens.h"

#include "bench/common.h"
#include "bench/pty_program.h"
#include "content/question_bank.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace bench {

namespace {

constexpr int questionRow = 19; // 0-based row 20
constexpr int questionColumn = 13;
// The trailing space counts: the lead is 23 characters, so the state's name starts at column 13 +
// 23 = 36.
const std::string questionLead = "What is the capital of ";

// The verdicts of the game and of the contest, right first.
const std::string verdicts[][2] = {{"You may pass !!", "You are not going anywhere !!"},
                                   {"Right !! THUNDERGRUMBLES grumbles...", "Wrong !! "}};

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The column after the question's "? ", or 0 when row 20 holds no question.
int questionEnd(const TerminalModel& m) {
    const std::string row = textAt(m, questionRow, questionColumn, modelColumns - questionColumn);
    // rfind from position 0 can match only there, which makes this a prefix test.
    if (row.rfind(questionLead, 0) != 0) return 0;
    const std::size_t end = row.find("? ", questionLead.size());
    // For "What is the capital of Ohio? " the "? " is found at 27, giving 13 + 27 + 2 = 42. A real
    // result is at least 38, so 0 is free to mean no question.
    return end == std::string::npos ? 0 : questionColumn + int(end) + 2;
}

} // namespace

// The cursor test makes a half-drawn prompt fail, so start-up timing runs until the cursor is
// placed.
bool namePromptShown(const TerminalModel& m) {
    return textAt(m, 11, 0, 18) == "What is your name?" && m.cursorColumn() == 0 &&
           m.cursorRow() == 12;
}

bool nameConfirmationShown(const TerminalModel& m) {
    const int length = int(playerName.size()) + 2;
    // For "Ann Lee" the length is 7 + 2 = 9, so the cursor must stand at column 9 of the same row.
    return textAt(m, 11, 0, length) == playerName + "? " && m.cursorColumn() == length &&
           m.cursorRow() == 11;
}

bool menuShown(const TerminalModel& m) {
    // The first and last entries and the cursor below them together show that the whole menu is
    // drawn.
    return textAt(m, 8, 24, 16) == "1...Instructions" && textAt(m, 12, 24, 8) == "5...Quit" &&
           m.cursorColumn() == 0 && m.cursorRow() == 13;
}

std::optional<std::string> questionAsked(const TerminalModel& m) {
    const int end = questionEnd(m);
    // One echoed key moves the cursor past the end, and from then on only answerShown follows the
    // line.
    if (end == 0 || m.cursorRow() != questionRow || m.cursorColumn() != end) return std::nullopt;
    return textAt(m, questionRow, questionColumn + int(questionLead.size()),
                  end - 2 - questionColumn - int(questionLead.size()));
}

std::string answerShown(const TerminalModel& m) {
    const int end = questionEnd(m);
    // An empty result means either no question or nothing typed yet.
    if (end == 0 || m.cursorRow() != questionRow || m.cursorColumn() < end) return "";
    return textAt(m, questionRow, end, m.cursorColumn() - end);
}

std::optional<int> contestQuestionNumber(const TerminalModel& m) {
    const std::string row = textAt(m, 13, 13, 20);
    int number = 0, of = 0;
    // Both numbers must parse: "Capital 3 of 50" gives 3.
    if (std::sscanf(row.c_str(), "Capital %d of %d", &number, &of) != 2 || of != 50)
        return std::nullopt;
    return number;
}

std::optional<ScorePanel> scorePanel(const TerminalModel& m) {
    ScorePanel panel;
    // All three fields must parse, since Player takes a missing panel to mean the contest.
    if (std::sscanf(textAt(m, 15, 0, 24).c_str(), "Level: %d", &panel.level) != 1 ||
        std::sscanf(textAt(m, 15, 24, 24).c_str(), "Right: %d", &panel.right) != 1 ||
        std::sscanf(textAt(m, 15, 48, 32).c_str(), "Wrong: %d", &panel.wrong) != 1)
        return std::nullopt;
    return panel;
}

bool verdictShown(const TerminalModel& m, bool right) {
    // Either wording counts, as the caller need not know whether the game or the contest is being
    // played. Only the verdict's own length is compared, so text after it is ignored.
    for (const auto& pair : verdicts) {
        const std::string& verdict = pair[right ? 0 : 1];
        if (textAt(m, questionRow, questionColumn, int(verdict.size())) == verdict) return true;
    }
    return false;
}

bool victoryShown(const TerminalModel& m) {
    // Requiring the key prompt too keeps Player from pressing a key before the screen asks for
    // one.
    return textAt(m, 3, 13, 28) == "THUNDERGRUMBLES is beaten !!" && keyAskedFor(m);
}

bool highScoresShown(const TerminalModel& m) {
    return textAt(m, 3, 34, 11) == "High Scores" && keyAskedFor(m);
}

bool keyAskedFor(const TerminalModel& m) {
    for (int row = 0; row < modelRows; ++row) {
        const std::string text = lowerCase(m.rowText(row));
        if (text.find("press any key") != std::string::npos ||
            text.find("press a key") != std::string::npos)
            return true;
    }
    return false;
}

std::optional<std::string> counterShown(const TerminalModel& m, int column, int row) {
    const std::string counter = textAt(m, row, column, 4);
    // The size is checked first, so the indexing stays within the text.
    if (counter.size() != 4 || counter[0] != '[' || counter[3] != ']' ||
        !std::isdigit(static_cast<unsigned char>(counter[1])) ||
        !std::isdigit(static_cast<unsigned char>(counter[2])))
        return std::nullopt;
    return counter;
}

std::string capitalOf(const std::string& state) {
    for (const StateCapital& row : stateCapitals)
        if (state == row.state) return row.capital;
    // This relies on failRun not returning, because no return value follows.
    failRun("the question asks for an unknown state: " + state);
}

bool baselineScreenShown(const TerminalModel& m) {
    return textAt(m, 24, 70, 10) == "0123456789" && m.cursorColumn() == 0 && m.cursorRow() == 12;
}

} // namespace bench
