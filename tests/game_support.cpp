// The scripted player: answers read off the screen and typed through the scripted device.
#include "tests/game_support.h"

#include "content/board_image.h"
#include "content/question_bank.h"
#include "play/random.h"
#include "tests/scripted_device.h"

namespace {

// Plays the game from the outside: an observer called at key reads looks at the screen, picks the
// next answer from a plan and types it at the current virtual time. The state here is shared by
// the whole test program; answerByPlan resets it and installs the observer, and the accessors then
// show what was typed and seen. The keys are logged with their times, so a second run can replay
// them without the observer's choices. The rest paints the fresh board and reads row 20.
std::string answerPlan;
std::string typedAfterwards;
bool afterwardsTyped = false;
std::vector<std::string> answers;
std::vector<ScreenDump> questionScreens;
ScreenDump afterPlanScreen;

struct Typing {
    std::string keys;
    long atMs;
};
std::vector<Typing> typings;

const std::string questionLead = "What is the capital of ";

// Logs the keys before queuing them, so that typeKeysTypedAgain can repeat them. Keys a test types
// directly are not in this log.
void typeAndRecord(const std::string& keys) {
    typings.push_back({keys, virtualNowMs()});
    typeKeys(keys, virtualNowMs());
}

void answerWhenWaiting() {
    // Keys still queued belong to an earlier answer or to the test, so nothing is added until they
    // are used up.
    if (keysWaiting() > 0) return;
    // The goal comes before the plan: otherwise the announcement would use up a plan letter as if
    // it were a question.
    if (goalAnnouncedOnScreen()) {
        typeAndRecord(" "); // on to the contest
    } else if (answers.size() < answerPlan.size()) {
        // The number of answers so far is the index of the next plan letter. Letters other than
        // 'R' and 'L' give the short wrong answer. With no question on row 20 the state is "", and
        // an 'R' then types just Enter.
        const std::string capital = capitalOf(stateAskedOnScreen());
        const char planned = answerPlan[answers.size()];
        const std::string answer = planned == 'R'   ? capital
                                   : planned == 'L' ? longWrongAnswer
                                                    : wrongAnswer;
        // Dumped before the answer is typed, so the picture shows the question without its echo;
        // its index matches that of the answer.
        questionScreens.push_back(dumpScreen());
        answers.push_back(answer);
        typeAndRecord(answer + "\r");
    } else if (!afterwardsTyped) {
        afterwardsTyped = true;
        afterPlanScreen = dumpScreen();
        typeAndRecord(typedAfterwards);
    }
}

} // namespace

// ---- The board, cell by cell --------------------------------------------------

namespace {

// One span of the board's cell table: text, or `count` copies of one character.
struct BoardSpan {
    // An empty text selects the fill with `count` and `character`; otherwise these two are
    // ignored.
    int row, from;
    std::string text;
    int count;
    std::uint8_t character;
    int foreground, background;
    bool blinks;
};

// Both end columns are included: 20 to 79 is 79 - 20 + 1 = 60 cells.
BoardSpan blanks(int row, int from, int to, int fg, int bg, bool blinks = false) {
    return {row, from, "", to - from + 1, ' ', fg, bg, blinks};
}
BoardSpan words(int row, int from, const std::string& text, int fg, int bg, bool blinks = false) {
    return {row, from, text, 0, 0, fg, bg, blinks};
}
BoardSpan cells(int row, int from, int to, std::uint8_t character, int fg, int bg) {
    return {row, from, "", to - from + 1, character, fg, bg, false};
}

} // namespace

ExpectedScreen freshBoardScreen() {
    // Blanks carry the foreground, and the blinking, of the span listed before them: row 6 starts
    // in the blinking yellow of row 4, row 22 in the 12 of the wrong count. Recolouring a text
    // therefore means recolouring the blanks after it.
    const BoardSpan table[] = {
        blanks(1, 1, 11, 15, 5),
        words(1, 12, "Veltrano", 15, 5),
        blanks(1, 20, 79, 15, 5),
        blanks(2, 1, 10, 15, 0),
        words(2, 11, boardNoticeTop, 8, 0),
        blanks(4, 1, 14, 8, 0),
        words(4, 15, boardNoticeBlinking, 14, 0, true),
        blanks(6, 1, 18, 14, 2, true),
        words(6, 19, "Percentage of Questions Answered Correctly", 15, 2),
        blanks(6, 61, 80, 15, 2),
        blanks(9, 1, 13, 15, 0),
        words(9, 14, "0   10   20   30   40   50   60   70   80   90   100", 15, 0),
        blanks(10, 1, 13, 15, 0),
        cells(10, 14, 14, 219, 4, 0),
        cells(10, 15, 64, 219, 15, 0),
        blanks(12, 1, 32, 15, 0),
        words(12, 33, ">>>    0%  <<<", 15, 0),
        blanks(14, 1, 80, 15, 1),
        words(16, 1, "Level: ", 15, 0),
        words(16, 8, "0", 15, 0),
        blanks(16, 9, 24, 15, 0),
        words(16, 25, "Right: ", 10, 0),
        words(16, 32, "0", 10, 0),
        blanks(16, 33, 48, 10, 0),
        words(16, 49, "Wrong: ", 12, 0),
        words(16, 56, "0", 12, 0),
        blanks(22, 1, 12, 12, 6),
        words(22, 13, "Start", 15, 6),
        blanks(22, 18, 61, 15, 6),
        words(22, 62, "Goal", 15, 6),
        blanks(22, 66, 79, 15, 6),
        blanks(24, 1, 13, 15, 0),
        cells(24, 14, 14, 2, 10, 0),
    };
    ExpectedScreen screen(0x07);
    for (const BoardSpan& span : table) {
        // For the blanks at the start of row 6 this gives 14 | 2 << 4 | 0x80 = 0xAE.
        const auto attribute =
            TextAttribute(span.foreground | span.background << 4 | (span.blinks ? 0x80 : 0));
        if (span.text.empty())
            screen.fill(span.from, span.row, span.count, span.character, attribute);
        else
            screen.put(span.from, span.row, span.text, attribute);
    }
    return screen;
}

// ---- Reading the question off the screen -----------------------------------------

std::string stateAskedOnScreen() {
    const std::string row = rowText(20, 14, 80);
    if (row.compare(0, questionLead.size(), questionLead) != 0) return "";
    // The first "? " ends the state, so an answer echoed after it does no harm. For Ohio the lead
    // takes 23 characters and the mark is found at 27, which leaves 4.
    const std::size_t end = row.find("? ", questionLead.size());
    if (end == std::string::npos) return "";
    return row.substr(questionLead.size(), end - questionLead.size());
}

// Tries one time after another until its seed gives the wanted row. The row counts from 0 and must
// be below 50, or the search never ends. The clock is left at the time returned.
std::uint64_t timeOfDayAskingFirst(int stateRow, std::uint64_t from) {
    for (std::uint64_t t = from;; ++t) {
        setTimeOfDay(t);
        seedRandom();
        // Stands for the opponent's pick, which the game draws before the state; the two draws
        // must keep the game's order and ranges.
        drawRandom(30);
        if (drawRandom(50) == std::uint32_t(stateRow)) return t;
    }
}

bool goalAnnouncedOnScreen() {
    // Columns 14 to 80 are 67 cells, so the 61 characters must be followed by 6 blanks; leftovers
    // of another text make this false.
    return rowText(20, 14, 80) == goalAnnouncement + std::string(67 - goalAnnouncement.size(), ' ');
}

std::string capitalOf(const std::string& state) {
    for (const StateCapital& row : stateCapitals)
        if (state == row.state) return row.capital;
    return "";
}

void answerByPlan(const std::string& plan, const std::string& afterwards) {
    answerPlan = plan;
    typedAfterwards = afterwards;
    // With nothing to type afterwards the step counts as done, and screenAfterPlan stays an empty
    // dump.
    afterwardsTyped = afterwards.empty();
    afterPlanScreen = ScreenDump();
    answers.clear();
    typings.clear();
    questionScreens.clear();
    setReadKeyObserver(answerWhenWaiting);
}

const std::vector<std::string>& answersTyped() {
    return answers;
}

// Merges two lists by time in one pass, so the slips must be in ascending order. With keys logged
// at 0 and 3000 and slips at 1000 and 3000, the order is 0, 1000, 3000 logged, 3000 slip. It
// bypasses the log, which can thus be replayed again until the next answerByPlan clears it.
void typeKeysTypedAgain(const std::vector<Slip>& slips) {
    std::size_t next = 0;
    for (const Typing& typing : typings) {
        for (; next < slips.size() && slips[next].atMs < typing.atMs; ++next)
            typeKeys(slips[next].keys, slips[next].atMs);
        typeKeys(typing.keys, typing.atMs);
    }
    // Slips at or after the time of the last logged keys are still left over here.
    for (; next < slips.size(); ++next)
        typeKeys(slips[next].keys, slips[next].atMs);
}

// Refers to the live list, which the next answerByPlan empties; copy it to keep the pictures.
const std::vector<ScreenDump>& screensAtQuestions() {
    return questionScreens;
}

const ScreenDump& screenAfterPlan() {
    return afterPlanScreen;
}
