// The terminal writer replayed through a model terminal: the screens of a game (name,
// menu, both pictures, high scores, a game's questions and verdicts) and screens built to
// reach every byte in every attribute, written as the writer does for each terminal
// type, must come out cell for cell, cursor included, with nothing the terminal lacks,
// in no more bytes than each type's recorded budget.
#include "console/console.h"
#include "console/cp437.h"
#include "frontend/startup.h"
#include "terminal/description.h"
#include "terminal/writer.h"
#include "tests/game_support.h"
#include "tests/model/terminal_model.h"
#include "tests/scripted_device.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::Cell;
using bench::ModelOptions;
using bench::Style;
using bench::TerminalModel;

// ---- Screens -----------------------------------------------------------------------------

struct Frame {
    ScreenCell cells[screenCells];
    int cursorX, cursorY;
};

std::vector<Frame> recorded;

void recordFrame() {
    Frame frame;
    std::copy(std::begin(cellBuffer), std::end(cellBuffer), frame.cells);
    frame.cursorX = cursorX;
    frame.cursorY = cursorY;
    recorded.push_back(frame);
}

std::string answerPlan;
std::size_t answersGiven = 0;

// At every wait: the screen is kept; at a question the plan's answer is typed.
void recordAndAnswer() {
    recordFrame();
    if (keysWaiting() > 0) return;
    const std::string state = stateAskedOnScreen();
    if (state.empty() || answersGiven == answerPlan.size()) {
        typeBreak(virtualNowMs());
        return;
    }
    typeKeys((answerPlan[answersGiven++] == 'R' ? capitalOf(state) : wrongAnswer) + "\r",
             virtualNowMs());
}

// The screens the game shows at its waits: the name, the menu, the instructions' and the
// State Capitals' countdowns, the high scores, and a game with right and wrong answers.
const std::vector<Frame>& gameFrames() {
    static std::vector<Frame> frames;
    if (!frames.empty()) return frames;
    startScriptedConsole();
    setTimeOfDay(1'700'000'000'000'000);
    answerPlan = "WRRWRRRWRR";
    answersGiven = 0;
    recorded.clear();
    typeKeys("Ann Lee\ry134x2");
    setReadKeyObserver(recordAndAnswer);
    setPauseObserver(recordFrame);
    const int status = runScripted([] { runVeltrano(); });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(answersGiven, answerPlan.size());
    frames = recorded;
    return frames;
}

// Screens that reach what the game's do not: every byte in every attribute, the
// bottom-right cell, runs to repeat and to erase, scattered single cells, a scroll.
std::vector<Frame> builtFrames() {
    std::vector<Frame> frames;
    Frame frame = {};
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < screenCells; ++i)
            frame.cells[i] = ScreenCell{std::uint8_t((i + 37 * k) & 0xFF),
                                        TextAttribute((i * 7 + k * 31) & 0xFF)};
        frame.cursorX = 1 + k * 11;
        frame.cursorY = 1 + k * 3;
        frames.push_back(frame);
    }
    // Runs: repeated letters, blanks in the middle of a row and at its end.
    for (int y = 0; y < screenRows; ++y)
        for (int x = 0; x < screenColumns; ++x) {
            const int i = y * screenColumns + x;
            const bool blank = (x > 20 && x < 50) || x > 70 || y % 5 == 0;
            frame.cells[i] = ScreenCell{std::uint8_t(blank ? ' ' : 'a' + y % 3),
                                        TextAttribute(blank ? (y % 8) << 4 : 0x0E | (y % 8) << 4)};
        }
    frame.cursorX = 80;
    frame.cursorY = 25;
    frames.push_back(frame);
    // Single cells here and there, each frame a few.
    unsigned seed = 12345;
    for (int k = 0; k < 40; ++k) {
        for (int n = 0; n < 1 + k % 7; ++n) {
            seed = seed * 1103515245 + 12345;
            const int i = int(seed >> 8) % screenCells;
            frame.cells[i] = ScreenCell{std::uint8_t(seed >> 3), TextAttribute(seed >> 13)};
        }
        frame.cursorX = 1 + int(seed >> 4) % 80;
        frame.cursorY = 1 + int(seed >> 9) % 25;
        frames.push_back(frame);
    }
    // Words in a few colours here and there, few and many at a time, so that every way
    // of ordering the changes is taken.
    constexpr TextAttribute wordColours[] = {0x0F, 0x0E, 0x05, 0x8C, 0x0C, 0x07, 0x4E, 0x02};
    for (int k = 0; k < 36; ++k) {
        for (int n = 0; n < 1 + (k * k) % 60; ++n) {
            seed = seed * 1103515245 + 12345;
            const int start = int(seed >> 8) % screenCells;
            const TextAttribute attribute = wordColours[(seed >> 20) % 8];
            const int length = 1 + int(seed >> 24) % 9;
            for (int i = start; i < start + length && i < screenCells; ++i)
                frame.cells[i] =
                    ScreenCell{std::uint8_t(i % 3 == 0 ? ' ' : 'a' + i % 26), attribute};
        }
        frame.cursorX = 1 + int(seed >> 4) % 80;
        frame.cursorY = 1 + int(seed >> 9) % 25;
        frames.push_back(frame);
    }
    // The whole screen one blank colour, then scrolled up a row.
    for (ScreenCell& cell : frame.cells)
        cell = ScreenCell{' ', 0x17};
    frames.push_back(frame);
    for (int i = 0; i < screenCells; ++i)
        frame.cells[i] = ScreenCell{std::uint8_t('A' + i / 80), 0x1F};
    frames.push_back(frame);
    for (int i = 0; i < screenCells - screenColumns; ++i)
        frame.cells[i] = frame.cells[i + screenColumns];
    for (int i = screenCells - screenColumns; i < screenCells; ++i)
        frame.cells[i] = ScreenCell{' ', 0x1F};
    frames.push_back(frame);
    return frames;
}

// ---- What each terminal must show ----------------------------------------------------------

// The ANSI colour of each PC colour.
constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The shade of each PC colour among xterm's 256.
constexpr int shadeOf[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                             240, 63, 83, 87, 203, 207, 227, 231};

// The stand-in of every byte where the locale has no Unicode: 0-31, then 127-255.
constexpr char lowStandIns[] = " @@****.#o#*****><|!PS-|^v><L-^v";
constexpr char highStandIns[] = "^CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--//!<>###|++++++|+++++"
                                "++++-+++++++++=++++++++++++#####aBGpSsutFOOd8fen=+><()/~o..vn2# ";

enum class Colours { in256, in16, in8, none };

struct TerminalCase {
    const char* type;
    bool utf8;
    Colours colours;
    ModelOptions model;
    bool hasDim;
    bool blockInLineDrawing; // acsc has the solid block
};

std::string caseName(const TerminalCase& c) {
    return std::string(c.type) + (c.utf8 ? " (UTF-8)" : " (C locale)");
}

// What the model shows for a line-drawing byte drawn through the DEC set.
char32_t lineDrawingGlyph(std::uint8_t byte, bool block) {
    switch (cp437LineDrawing(byte)) {
    case LineDrawing::horizontal: return U'─';
    case LineDrawing::vertical: return U'│';
    case LineDrawing::upperLeft: return U'┌';
    case LineDrawing::upperRight: return U'┐';
    case LineDrawing::lowerLeft: return U'└';
    case LineDrawing::lowerRight: return U'┘';
    case LineDrawing::teeLeft: return U'├';
    case LineDrawing::teeRight: return U'┤';
    case LineDrawing::teeUp: return U'┴';
    case LineDrawing::teeDown: return U'┬';
    case LineDrawing::cross: return U'┼';
    case LineDrawing::shade: return U'▒';
    case LineDrawing::block: return block ? U'█' : 0;
    default: return 0;
    }
}

char32_t expectedGlyph(const TerminalCase& c, std::uint8_t byte) {
    if (c.utf8) return byte == 0 ? U' ' : cp437Glyphs[byte];
    if (const char32_t drawn = lineDrawingGlyph(byte, c.blockInLineDrawing)) return drawn;
    if (byte < 32) return char32_t(lowStandIns[byte]);
    if (byte < 127) return byte;
    return char32_t(highStandIns[byte - 127]);
}

Cell expectedCell(const TerminalCase& c, ScreenCell cell) {
    const int fg = cell.attribute & 0x0F;
    const int bg = (cell.attribute >> 4) & 0x07;
    Cell out;
    out.glyph = expectedGlyph(c, cell.character);
    Style& style = out.style;
    if ((cell.attribute & blinkBit) != 0) style.flags |= bench::styleBlink;
    switch (c.colours) {
    case Colours::in256:
        style.foreground = std::int16_t(shadeOf[fg]);
        style.background = std::int16_t(shadeOf[bg]);
        break;
    case Colours::in16:
        style.foreground = std::int16_t(ansiOf[fg & 7] + (fg & 8));
        style.background = std::int16_t(ansiOf[bg]);
        break;
    case Colours::in8:
        style.background = std::int16_t(ansiOf[bg]);
        if ((fg & 7) == 0 && bg == 0) {
            style.foreground = 7;
            if (fg == 0)
                out.glyph = U' ';
            else
                style.flags |= bench::styleDim;
        } else {
            style.foreground = std::int16_t(ansiOf[fg & 7]);
            if ((fg & 8) != 0) style.flags |= bench::styleBold;
        }
        break;
    case Colours::none:
        if (fg == 8 && c.hasDim) style.flags |= bench::styleDim;
        if (fg > 8) style.flags |= bench::styleBold;
        if (bg != 0)
            style.flags |= bench::styleReverse;
        else if (fg == 0)
            out.glyph = U' ';
        break;
    }
    return out;
}

// ---- Replaying --------------------------------------------------------------------------------

TerminalCapabilities capabilities;

// Reads the type's description in the case's locale.
::testing::AssertionResult describe(const TerminalCase& c) {
    std::setlocale(LC_CTYPE, c.utf8 ? "C.UTF-8" : "C");
    capabilities = TerminalCapabilities{};
    const DescriptionProblem problem = readTerminalDescription(c.type, c.utf8, capabilities);
    std::setlocale(LC_CTYPE, "C");
    if (problem != DescriptionProblem::none)
        return ::testing::AssertionFailure() << c.type << ": " << describeProblem(problem);
    return ::testing::AssertionSuccess();
}

struct Replay {
    TerminalModel model;
    TerminalFront front;
    TerminalOutput out;
    std::uint64_t bytes = 0;

    explicit Replay(ModelOptions options) : model(options) {}
    void send() {
        model.feed(reinterpret_cast<const std::uint8_t*>(out.bytes), std::size_t(out.length));
        bytes += std::uint64_t(out.length);
        out.length = 0;
    }
    // The console's attribute when it waits varies, and with it the order of the changes:
    // here it is the attribute of the cell under the cursor.
    void show(const Frame& frame) {
        const int atCursor = (frame.cursorY - 1) * screenColumns + frame.cursorX - 1;
        while (!writeScreen(capabilities, front, frame.cells, frame.cursorX, frame.cursorY,
                            frame.cells[atCursor].attribute, out))
            send();
        send();
    }
};

std::string utf8(char32_t glyph) {
    std::string text;
    bench::appendUtf8(text, glyph);
    return text;
}

// Every cell as the terminal must show it, and the cursor; the first few differences told.
::testing::AssertionResult showsFrame(const TerminalCase& c, const TerminalModel& model,
                                      const Frame& frame, int cellsToCheck = screenCells) {
    std::string differences;
    int count = 0;
    for (int i = 0; i < cellsToCheck; ++i) {
        const Cell expected = expectedCell(c, frame.cells[i]);
        const Cell& actual = model.cells()[i];
        if (bench::visibleLook(expected) == bench::visibleLook(actual)) continue;
        if (++count > 5) continue;
        char line[200];
        std::snprintf(line, sizeof line,
                      "\n  (%d, %d) byte %d attribute %02X: expected \"%s\" fg %d bg %d flags %d,"
                      " shown \"%s\" fg %d bg %d flags %d",
                      i % 80 + 1, i / 80 + 1, frame.cells[i].character, frame.cells[i].attribute,
                      utf8(expected.glyph).c_str(), expected.style.foreground,
                      expected.style.background, expected.style.flags, utf8(actual.glyph).c_str(),
                      actual.style.foreground, actual.style.background, actual.style.flags);
        differences += line;
    }
    if (model.cursorColumn() != frame.cursorX - 1 || model.cursorRow() != frame.cursorY - 1)
        differences += "\n  cursor at (" + std::to_string(model.cursorColumn() + 1) + ", " +
                       std::to_string(model.cursorRow() + 1) + "), not (" +
                       std::to_string(frame.cursorX) + ", " + std::to_string(frame.cursorY) + ")";
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << caseName(c) << ": " << count << " cells differ" << differences;
}

// The cursor shows on the cell it stands on: the terminal draws it in the cell's
// foreground, which must be a colour of the game's, not the terminal's own (dark on a light
// theme, and so black on the PC's black), and not the cell's background.
::testing::AssertionResult cursorShows(const TerminalCase& c, const TerminalModel& model) {
    if (c.colours == Colours::none) return ::testing::AssertionSuccess();
    const Cell& cell = model.cell(model.cursorColumn(), model.cursorRow());
    const Style& style = cell.style;
    if (style.foreground != bench::defaultColour && style.foreground != style.background &&
        (style.flags & bench::styleReverse) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << caseName(c) << ": the cursor at (" << model.cursorColumn() + 1 << ", "
           << model.cursorRow() + 1 << ") stands on foreground " << style.foreground
           << " and background " << style.background;
}

// Sequences the model does not act on that are fine to send: xterm's window-title save
// and restore around the alternate screen.
::testing::AssertionResult nothingUnknown(const TerminalCase& c, const TerminalModel& model) {
    std::string unknown;
    for (const auto& [sequence, times] : model.unknownSequences())
        if (sequence != "ESC[22;0;0t" && sequence != "ESC[23;0;0t") unknown += " " + sequence;
    if (unknown.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << caseName(c) << ": unknown sequences" << unknown;
}

// ---- The byte budget ---------------------------------------------------------------------------

// What each replay below costs in bytes, recorded. The count is exact (the same screens,
// the same descriptions), so a change to the writer that sends more fails here until its
// budget is raised on purpose; one that sends fewer passes and tells the new figure.
// Raised on purpose:
// - by a colour sequence's parameter after each reset that a blank or an erase follows
//   (about 30 bytes for the game's screens under xterm): erased cells and blanks take the
//   PC's light grey as their foreground, not the terminal's own, so that the cursor shows
//   on them where a light theme makes the terminal's foreground dark.
// - by the clear (6 bytes) that hands back a terminal without an alternate screen (vt100):
//   the game's screen goes instead of staying under the shell's prompt.
// - not by a full block's background, now sent as the cell's own (st, qterminal and
//   terminology draw the block short of the cell's edge): the game's screens came out a few
//   bytes shorter, and the built ones the same.
enum class Screens { game, built };

struct ByteBudget {
    Screens screens;
    const char* type;
    bool utf8;
    std::uint64_t bytes;
};

constexpr ByteBudget byteBudgets[] = {
    {Screens::game, "xterm-256color", true, 8499},
    {Screens::game, "xterm-256color", false, 7431},
    {Screens::game, "tmux-256color", true, 12875},
    {Screens::game, "tmux-256color", false, 11886},
    {Screens::game, "screen", true, 12414},
    {Screens::game, "screen", false, 11416},
    {Screens::game, "vt100", true, 9815},
    {Screens::game, "vt100", false, 8778},
    {Screens::built, "xterm-256color", true, 276573},
    {Screens::built, "xterm-256color", false, 260564},
    {Screens::built, "tmux-256color", true, 283631},
    {Screens::built, "tmux-256color", false, 267286},
    {Screens::built, "screen", true, 188644},
    {Screens::built, "screen", false, 172602},
    {Screens::built, "vt100", true, 131988},
    {Screens::built, "vt100", false, 114875},
    {Screens::built, "xterm-16color", true, 147026},
    {Screens::built, "xterm-16color-pairs128", true, 147026},
    {Screens::built, "pairs128", true, 276573},
    {Screens::built, "nowrapglitch", true, 276662},
    {Screens::built, "nowrapglitch-insert", true, 276895},
    {Screens::built, "nowrapglitch-ich1", true, 276850},
};

::testing::AssertionResult withinBudget(const TerminalCase& c, Screens screens,
                                        std::uint64_t bytes) {
    const char* what = screens == Screens::game ? "the game's screens" : "the built screens";
    for (const ByteBudget& budget : byteBudgets) {
        if (budget.screens != screens || std::string(budget.type) != c.type ||
            budget.utf8 != c.utf8)
            continue;
        if (bytes < budget.bytes)
            std::printf("%s: %s now take %llu bytes, under their budget of %llu: lower it to hold "
                        "the gain\n",
                        caseName(c).c_str(), what, static_cast<unsigned long long>(bytes),
                        static_cast<unsigned long long>(budget.bytes));
        if (bytes <= budget.bytes) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << caseName(c) << ": " << what << " took " << bytes
               << " bytes, over their budget of " << budget.bytes
               << ". If the writer is meant to send more, raise this budget in "
               << "byteBudgets (tests/terminal_writer_test.cpp) to " << bytes
               << " and say why in the commit.";
    }
    return ::testing::AssertionFailure()
           << caseName(c) << ": " << what << " took " << bytes
           << " bytes, and byteBudgets has no budget for them: add one.";
}

// ---- Every screen, cell for cell ----------------------------------------------------------------

void replayAll(const TerminalCase& c, Screens screens, const std::vector<Frame>& frames) {
    ASSERT_TRUE(describe(c));
    Replay replay(c.model);
    writeTakeOver(capabilities, replay.front, replay.out);
    replay.send();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        replay.show(frames[i]);
        ASSERT_TRUE(showsFrame(c, replay.model, frames[i])) << "at screen " << i;
        if (screens == Screens::game) {
            ASSERT_TRUE(cursorShows(c, replay.model)) << "at screen " << i;
        }
    }
    EXPECT_TRUE(nothingUnknown(c, replay.model));
    writeHandBack(capabilities, replay.front, replay.out);
    replay.send();
    EXPECT_FALSE(replay.model.onAlternateScreen()) << caseName(c);
    // Without an alternate screen to leave, the game's screen goes, in the terminal's own
    // colours.
    if (capabilities.leaveScreen.length == 0) {
        int left = 0;
        for (int i = 0; i < screenCells; ++i) {
            const Cell& cell = replay.model.cells()[i];
            if (cell.glyph != U' ' || cell.style.background != bench::defaultColour ||
                cell.style.flags != 0)
                ++left;
        }
        EXPECT_EQ(left, 0) << caseName(c) << ": cells of the game's screen left";
    }
    std::printf("%s: %zu screens in %llu bytes\n", caseName(c).c_str(), frames.size(),
                static_cast<unsigned long long>(replay.bytes));
    EXPECT_TRUE(withinBudget(c, screens, replay.bytes));
}

constexpr ModelOptions xtermModel = {true, true};
constexpr ModelOptions noBceModel = {false, true};

const TerminalCase systemTerminals[] = {
    {"xterm-256color", true, Colours::in256, xtermModel, true, false},
    {"xterm-256color", false, Colours::in256, xtermModel, true, false},
    {"tmux-256color", true, Colours::in256, noBceModel, true, true},
    {"tmux-256color", false, Colours::in256, noBceModel, true, true},
    {"screen", true, Colours::in8, noBceModel, true, true},
    {"screen", false, Colours::in8, noBceModel, true, true},
    {"vt100", true, Colours::none, noBceModel, false, false},
    {"vt100", false, Colours::none, noBceModel, false, false},
};

TEST(TerminalWriterReplay, GameScreensComeOutCellForCellOnEveryTerminal) {
    const std::vector<Frame>& frames = gameFrames();
    ASSERT_GT(frames.size(), 40u);
    for (const TerminalCase& c : systemTerminals)
        replayAll(c, Screens::game, frames);
}

TEST(TerminalWriterReplay, EveryByteInEveryAttributeComesOutOnEveryTerminal) {
    const std::vector<Frame> frames = builtFrames();
    for (const TerminalCase& c : systemTerminals)
        replayAll(c, Screens::built, frames);
}

// ---- Terminals made for the test ------------------------------------------------------------

// Descriptions compiled into a directory of the test's own (TERMINFO), each a system
// one with a difference.
class MadeTerminals : public ::testing::Test {
  protected:
    static std::string directory;
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/veltrano-terminfo.XXXXXX";
        directory = mkdtemp(pattern);
        std::ofstream(directory + "/made.src")
            << "xterm-16color|xterm with 16 colours,\n"
               "\tcolors#16, pairs#256,\n"
               "\tsetab=\\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,\n"
               "\tsetaf=\\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm, use=xterm-256color,\n"
               "xterm-16color-pairs128|16 colours in exactly 128 pairs, pairs#128, "
               "use=xterm-16color,\n"
               "pairs128|256 colours in exactly 128 pairs, pairs#128, use=xterm-256color,\n"
               "nowrapglitch|wraps at once after the last column, xenl@, use=xterm-256color,\n"
               "nowrapglitch-insert|the same without rmam, xenl@, rmam@, smam@, "
               "use=xterm-256color,\n"
               "nowrapglitch-ich1|the same inserting by ich1 alone, xenl@, rmam@, smam@, "
               "smir@, rmir@, ich1=\\E[@, use=xterm-256color,\n"
               "nowrapglitch-bare|the same without inserting, xenl@, rmam@, smam@, ich1@, "
               "ich@, smir@, rmir@, use=xterm-256color,\n";
        const std::string command =
            "tic -x -o " + directory + " " + directory + "/made.src 2>" + directory + "/tic.err";
        ASSERT_EQ(std::system(command.c_str()), 0) << "tic could not compile the descriptions";
        setenv("TERMINFO", directory.c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("TERMINFO");
        std::filesystem::remove_all(directory);
    }
};
std::string MadeTerminals::directory;

TEST_F(MadeTerminals, SixteenColoursAndExactly128PairsKeepEveryPcColour) {
    const std::vector<Frame> frames = builtFrames();
    replayAll({"xterm-16color", true, Colours::in16, xtermModel, true, false}, Screens::built,
              frames);
    replayAll({"xterm-16color-pairs128", true, Colours::in16, xtermModel, true, false},
              Screens::built, frames);
    replayAll({"pairs128", true, Colours::in256, xtermModel, true, false}, Screens::built, frames);
}

// Without xenl the last column wraps at once: the bottom-right cell must not scroll the
// screen, whether the terminal can turn its margins off, insert a character (in insert
// mode or by ich1), or neither (then that one cell is left as it was).
TEST_F(MadeTerminals, BottomRightCellWithoutTheWrapGlitch) {
    const std::vector<Frame> frames = builtFrames();
    const ModelOptions wrapsAtOnce = {true, false};
    replayAll({"nowrapglitch", true, Colours::in256, wrapsAtOnce, true, false}, Screens::built,
              frames);
    replayAll({"nowrapglitch-insert", true, Colours::in256, wrapsAtOnce, true, false},
              Screens::built, frames);
    replayAll({"nowrapglitch-ich1", true, Colours::in256, wrapsAtOnce, true, false}, Screens::built,
              frames);
    // And shown by a terminal that does have the glitch (tmux with TERM=ansi): after the
    // last column only a character goes where both kinds agree.
    replayAll({"nowrapglitch", true, Colours::in256, xtermModel, true, false}, Screens::built,
              frames);

    TerminalCase bare = {"nowrapglitch-bare", true, Colours::in256, wrapsAtOnce, true, false};
    ASSERT_TRUE(describe(bare));
    Replay replay(wrapsAtOnce);
    for (const Frame& frame : frames) {
        replay.show(frame);
        // Every cell but that one, row 1 still at the top: nothing scrolled.
        ASSERT_TRUE(showsFrame(bare, replay.model, frame, screenCells - 1));
    }
}

// ---- The bytes ---------------------------------------------------------------------------------

// A typed key's echo: the character, no cursor motion, no attribute sequence.
TEST(TerminalWriterBytes, AnEchoedKeyIsItsCharacterAlone) {
    const TerminalCase c = {"xterm-256color", true, Colours::in256, xtermModel, true, false};
    ASSERT_TRUE(describe(c));
    Replay replay(c.model);
    Frame frame = {};
    for (ScreenCell& cell : frame.cells)
        cell = ScreenCell{' ', 0x07};
    frame.cells[11 * 80] = ScreenCell{'W', 0x0E};
    frame.cursorX = 2;
    frame.cursorY = 12;
    replay.show(frame);
    frame.cells[11 * 80 + 1] = ScreenCell{'x', 0x0E};
    frame.cursorX = 3;
    replay.show(frame);
    TerminalOutput out;
    TerminalFront front = replay.front;
    frame.cells[11 * 80 + 2] = ScreenCell{'y', 0x0E};
    frame.cursorX = 4;
    ASSERT_TRUE(writeScreen(capabilities, front, frame.cells, 4, 12, 0x07, out));
    EXPECT_EQ(std::string(out.bytes, std::size_t(out.length)), "y");
}

// A screen of blanks, shown: where the tests of what a change costs start.
Frame shownBlankScreen(Replay& replay) {
    Frame frame = {};
    for (ScreenCell& cell : frame.cells)
        cell = ScreenCell{' ', 0x07};
    frame.cursorX = frame.cursorY = 1;
    replay.show(frame);
    return frame;
}

// Words in two colours taking turns down the screen: each colour is sent once, the
// cursor moving between its words, as a colour sequence costs more than the motion.
TEST(TerminalWriterBytes, EachColourIsSentOnceAScreen) {
    const TerminalCase c = {"xterm-256color", true, Colours::in256, xtermModel, true, false};
    ASSERT_TRUE(describe(c));
    Replay replay(c.model);
    Frame frame = shownBlankScreen(replay);
    for (int word = 0; word < 8; ++word)
        for (int i = 0; i < 5; ++i)
            frame.cells[(2 + word * 2) * 80 + 10 + i] =
                ScreenCell{'o', TextAttribute(word % 2 == 0 ? 0x0C : 0x0A)};
    const auto attributeBytes = replay.model.bytesOf(bench::ByteKind::attributes);
    replay.show(frame);
    EXPECT_TRUE(showsFrame(c, replay.model, frame));
    EXPECT_EQ(replay.model.bytesOf(bench::ByteKind::attributes) - attributeBytes,
              capabilities.foreground[0x0C].length + capabilities.foreground[0x0A].length);
}

// The changes in the console's own attribute go out last: the next key typed in it is
// its character alone, though the row it is typed on came first.
TEST(TerminalWriterBytes, TheNextKeyNeedsNoColourOfItsOwn) {
    const TerminalCase c = {"tmux-256color", true, Colours::in256, noBceModel, true, true};
    ASSERT_TRUE(describe(c));
    Replay replay(c.model);
    Frame frame = shownBlankScreen(replay);
    const char question[] = "What is the capital of ";
    for (int i = 0; question[i] != '\0'; ++i)
        frame.cells[19 * 80 + 13 + i] = ScreenCell{std::uint8_t(question[i]), 0x05};
    frame.cells[11 * 80 + 40] = ScreenCell{'7', 0x0F};
    frame.cells[23 * 80 + 20] = ScreenCell{2, 0x0A};
    ASSERT_TRUE(writeScreen(capabilities, replay.front, frame.cells, 37, 20, 0x0F, replay.out));
    replay.send();
    TerminalOutput out;
    frame.cells[19 * 80 + 36] = ScreenCell{'P', 0x0F};
    frame.cursorX = 38;
    ASSERT_TRUE(writeScreen(capabilities, replay.front, frame.cells, 38, 20, 0x0F, out));
    EXPECT_EQ(std::string(out.bytes, std::size_t(out.length)), "P");
}

// Cells that changed only in what does not show on them: a blank's foreground and blink
// bit. Nothing goes out, on any kind of terminal; a change that shows still does, a full
// block's background among them.
TEST(TerminalWriterBytes, ChangesThatDoNotShowSendNothing) {
    for (const TerminalCase& c : systemTerminals) {
        ASSERT_TRUE(describe(c));
        Replay replay(c.model);
        writeTakeOver(capabilities, replay.front, replay.out);
        replay.send();
        Frame frame = {};
        for (ScreenCell& cell : frame.cells)
            cell = ScreenCell{' ', 0x17};
        frame.cells[5 * 80 + 10] = ScreenCell{219, 0x1E};
        frame.cursorX = 1;
        frame.cursorY = 1;
        replay.show(frame);
        // (Dark foregrounds: without colours a bright one lights a reversed blank.)
        frame.cells[3 * 80 + 4].attribute = 0x11;
        frame.cells[3 * 80 + 5] = ScreenCell{0, 0x92};
        frame.cells[3 * 80 + 6] = ScreenCell{' ', 0x93};
        TerminalFront front = replay.front;
        TerminalOutput out;
        ASSERT_TRUE(writeScreen(capabilities, front, frame.cells, 1, 1, 0x07, out));
        EXPECT_EQ(std::string(out.bytes, std::size_t(out.length)), "") << caseName(c);
        frame.cells[3 * 80 + 7].attribute = 0x27;
        frame.cells[5 * 80 + 10].attribute = 0x1C;
        replay.show(frame);
        EXPECT_TRUE(showsFrame(c, replay.model, frame)) << caseName(c);
    }
}

// What of a cell shows, by glyph.
TEST(TerminalWriterLooks, OnlyWhatShowsCounts) {
    GlyphOutput blank;
    GlyphOutput block;
    block.blank = false;
    block.length = 3;
    std::memcpy(block.bytes, "\xE2\x96\x88", 3);
    GlyphOutput letter;
    letter.blank = false;
    constexpr std::uint8_t any = anyColour;
    constexpr std::uint8_t boldBlink = attributeBold | attributeBlink;
    constexpr std::uint8_t faint = attributeBold | attributeDim | attributeBlink;
    struct Case {
        const char* what;
        const GlyphOutput& glyph;
        CellLook look, expected;
    } cases[] = {
        {"blank: the background alone",
         blank,
         {0, 12, 1, attributeBlink},
         {0, any, 1, 0, attributeBlink | attributeBold | attributeDim}},
        {"blank, bold and dim: they go with the foreground",
         blank,
         {0, 3, 2, faint},
         {0, any, 2, 0, faint}},
        {"reversed blank without colours: a lit cell, its brightness counts",
         blank,
         {0, any, any, attributeReverse | faint},
         {0, any, any, attributeReverse | attributeBold | attributeDim, attributeBlink}},
        {"full block: everything, its background too (fonts leave an edge)",
         block,
         {219, 14, 4, boldBlink},
         {219, 14, 4, boldBlink, 0}},
        {"a letter: everything", letter, {65, 9, 3, attributeBlink}, {65, 9, 3, attributeBlink, 0}},
    };
    for (const Case& c : cases) {
        const CellLook actual = visiblePart(c.glyph, c.look);
        EXPECT_TRUE(actual == c.expected)
            << c.what << ": fg " << int(actual.foreground) << " bg " << int(actual.background)
            << " flags " << int(actual.flags) << " unseen " << int(actual.unseen)
            << ", expected fg " << int(c.expected.foreground) << " bg "
            << int(c.expected.background) << " flags " << int(c.expected.flags) << " unseen "
            << int(c.expected.unseen);
    }
}

} // namespace
