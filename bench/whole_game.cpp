// The whole game, played from the screen: the driver recognises each screen that waits
// for a key and decides from it what to type, so the script follows the game's flow
// instead of assuming it.
#include "bench/whole_game.h"

#include "bench/common.h"
#include "bench/replay.h"
#include "bench/screens.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// The game's clocks run twenty times fast in the whole game. libfaketime leaves waits
// shorter than a second as they are, so the contest's verdicts still take a second each.
constexpr const char* gameClockRate = "20";

// Wrong answers on the way to the goal: the first one, at level 0, and one each at
// levels 20 and 35. The first contest is lost at its third question.
bool answerRightInGame(const ScorePanel& panel) {
    return !((panel.wrong == 0 && panel.level == 0) || (panel.wrong == 1 && panel.level == 20) ||
             (panel.wrong == 2 && panel.level == 35));
}

constexpr int lostContestMistakeAt = 3;

// A key for a screen that asks for one. The game may drop keys typed before it shows
// such a screen, so a key that brings no change is typed again.
void pressForPrompt(PtyProgram& game, const std::string& key, const Predicate& stillShown,
                    const std::string& what) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long before = game.waits;
        game.send(key);
        if (game.pumpUntil(
                [&](const TerminalModel& m) { return game.waits > before && !stillShown(m); }, 3))
            return;
    }
    failRun("three keys brought no change to " + what + "\n" + screenDump(game.model));
}

// The screen's text, to tell whether a key changed it.
std::vector<std::string> rowsOf(const TerminalModel& m) {
    std::vector<std::string> rows;
    for (int row = 0; row < modelRows; ++row)
        rows.push_back(m.rowText(row));
    return rows;
}

} // namespace

// ---- Keys --------------------------------------------------------------------------------

void typeAnswer(PtyProgram& game, const std::string& state, bool right, double keyGap) {
    std::string answer = capitalOf(state);
    if (!right)
        for (char& c : answer)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (keyGap > 0) game.pumpFor(keyGap);
        game.press(answer.substr(i, 1));
        game.expectKeyWait(
            [&](const TerminalModel& m) { return answerShown(m) == answer.substr(0, i + 1); }, 5,
            "the echo of \"" + answer.substr(0, i + 1) + "\"");
    }
    if (keyGap > 0) game.pumpFor(keyGap);
}

void enterName(PtyProgram& game, FrameRecorder* frames, double keyGap) {
    game.expectKeyWait(namePromptShown, 5, "the name prompt");
    if (frames != nullptr) frames->beginPhase("name");
    game.typeSlowly(playerName, keyGap);
    game.pumpFor(keyGap);
    game.press("\r");
    game.expectKeyWait(nameConfirmationShown, 5, "the name's confirmation");
    game.pumpFor(keyGap);
    game.press("y");
    game.expectKeyWait(menuShown, 5, "the menu");
}

// ---- The game from the menu to the victory -----------------------------------------------

namespace {

class Player {
  public:
    Player(PtyProgram& game, FrameRecorder& frames, GameRunResults& results)
        : game(game), frames(frames), results(results) {}

    // Answers, and gives a key to every other screen that waits for one (THUNDERGRUMBLES
    // at the goal, whatever it says), until the victory has had its key.
    void playToVictory() {
        for (;;) {
            game.expectKeyWait([](const TerminalModel&) { return true; }, 30,
                               "a screen that waits for a key");
            const TerminalModel& m = game.model;
            if (const auto state = questionAsked(m)) {
                answer(*state);
            } else if (victoryShown(m)) {
                pressForPrompt(game, " ", victoryShown, "the victory screen");
                return;
            } else if (menuShown(m)) {
                failRun("the menu came back before the victory\n" + screenDump(m));
            } else {
                const std::vector<std::string> before = rowsOf(m);
                pressForPrompt(
                    game, " ", [&](const TerminalModel& now) { return rowsOf(now) == before; },
                    "a screen that waits for a key");
                ++results.otherKeyScreens;
            }
        }
    }

  private:
    void answer(const std::string& state) {
        const TerminalModel& m = game.model;
        bool right = true;
        std::string nextPhase;
        const auto panel = scorePanel(m);
        // Off the board it is the contest, its questions counted here where the screen
        // does not number them.
        const bool inContest = !panel.has_value();
        if (inContest) {
            questionInContest = contestQuestionNumber(m).value_or(questionInContest + 1);
            if (questionInContest == 1) ++contestsSeen;
            right = !(contestsSeen == 1 && questionInContest == lostContestMistakeAt);
            if (!right) nextPhase = "back to the goal";
            if (questionInContest == 50) nextPhase = "victory";
        } else {
            questionInContest = 0;
            right = answerRightInGame(*panel);
            if (right && panel->level == 49)
                nextPhase = contestsSeen == 0 ? "contest, lost" : "contest, won";
        }
        typeAnswer(game, state, right, 0);
        // The Enter that ends a stage starts the next: its screens are drawn for it.
        if (!nextPhase.empty()) frames.beginPhase(nextPhase);
        game.press("\r");
        if (!verdictShown(game.model, right) && !game.waitsForKey())
            failRun(std::string("no ") + (right ? "right" : "wrong") + " verdict for " + state +
                    "\n" + screenDump(game.model));
        ++(right ? results.rightAnswers : results.wrongAnswers);
        if (!right && inContest) ++results.contestsLost;
        if (right && nextPhase == "victory") ++results.contestsWon;
    }

    PtyProgram& game;
    FrameRecorder& frames;
    GameRunResults& results;
    int contestsSeen = 0;
    int questionInContest = 0;
};

} // namespace

void playWholeGame(PtyProgram& game, FrameRecorder& frames, GameRunResults& results,
                   bool allocationMarker) {
    enterName(game, &frames, 0);
    frames.beginPhase("instructions");
    game.press("1");
    game.expectKeyWait(menuShown, 60, "the menu after the instructions");
    frames.beginPhase("State Capitals");
    game.press("3");
    game.expectKeyWait(menuShown, 60, "the menu after the State Capitals");

    frames.beginPhase("game, to the goal");
    game.press("2");
    Player(game, frames, results).playToVictory();
    game.expectKeyWait(menuShown, 10, "the menu after the victory");

    frames.beginPhase("high scores");
    game.press("4");
    game.expectKeyWait(highScoresShown, 10, "the high scores");
    pressForPrompt(game, " ", highScoresShown, "the high scores");
    game.expectKeyWait(menuShown, 10, "the menu after the high scores");
    results.backAtMenu = true;
    results.peakMemoryKb = game.peakMemoryKb();
    if (allocationMarker) {
        kill(game.pid, SIGURG); // the end of the measured stretch
        game.pumpFor(0.1);
    }

    frames.beginPhase("quit");
    game.send("5");
    results.exitStatus = game.waitExit(10);
}

// ---- One run, its allocations and its replay ---------------------------------------------

namespace {

std::string temporaryFile(const char* pattern) {
    std::string path = std::string("/tmp/") + pattern + ".XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) failRun("cannot create a temporary file");
    close(fd);
    return path;
}

AllocationResults readAllocationLog(const std::string& path) {
    AllocationResults results;
    std::ifstream log(path);
    std::string key;
    while (log >> key) {
        if (key == "startup") {
            log >> results.startup;
        } else if (key == "measured") {
            log >> results.measured;
        } else if (key == "closing") {
            log >> results.closing;
        } else if (key == "reached") {
            int phase = 0;
            log >> phase;
            results.markerSeen = phase == 2;
        } else {
            std::string rest;
            std::getline(log, rest);
            if (key == "trace") results.callers.push_back(rest);
        }
    }
    return results;
}

} // namespace

GameRunResults runWholeGame(const Options& options, const std::string& term) {
    GameRunResults results;
    results.term = term;
    const std::string framesPath = temporaryFile("veltrano-frames");
    const std::string allocationLog = temporaryFile("veltrano-allocs");
    std::FILE* framesFile = std::fopen(framesPath.c_str(), "wb");
    if (framesFile == nullptr) failRun("cannot write " + framesPath);
    FrameRecorder frames;
    {
        PtyProgram game(
            {options.game},
            {"TERM=" + term, "LD_PRELOAD=" + options.allocCounter + ":" + options.faketime,
             std::string("FAKETIME=+0 x") + gameClockRate, "VELTRANO_ALLOC_LOG=" + allocationLog});
        frames.attach(game);
        frames.keepFrames(framesFile);
        playWholeGame(game, frames, results, true);
        results.kinds = kindsOf(game.model, game.rewrittenGlyphBytes);
        results.redundantAttributeBytes = game.model.redundantAttributeBytes();
        results.unknownSequences = game.model.unknownSequences();
    }
    std::fclose(framesFile);
    results.phases = frames.phases;
    results.total = frames.total();
    results.resetsAtEnd = frames.resetsAtEnd;
    results.framesKept = frames.framesKept;
    results.allocations = readAllocationLog(allocationLog);
    results.replay = replayFrames(options, term, framesPath, frames);
    // Kept with the dumped output, the frames can be replayed offline (writer_frames).
    if (options.dump.empty() ||
        std::rename(framesPath.c_str(), (options.dump + "/frames-" + term + ".bin").c_str()) != 0)
        unlink(framesPath.c_str());
    unlink(allocationLog.c_str());
    results.ran = true;
    return results;
}

} // namespace bench
