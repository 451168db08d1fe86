// Turns the measurements into figures with their targets, and writes them out.
#include "bench/report.h"

#include "bench/common.h"

#include <cstdio>
#include <fstream>

namespace bench {

namespace {

// ---- Figures and targets -------------------------------------------------------------------

struct Figure {
    // Figures are built from brace lists by position, so the order of these fields must stay as it
    // is. A new field belongs at the end, with a default.
    std::string name;
    std::string measured;
    std::string baseline; // empty where there is none
    std::string target;
    // Has no effect while measuredAtAll is false: both writers look at that flag first.
    bool met = false;
    // False shows the row as not measured whatever `met` says, even if the measured column holds
    // numbers. Lists that stop at `met` leave it true.
    bool measuredAtAll = true;
};

// A row for something the run did not produce: a dash as its value, and both flags false so that
// it counts neither as met nor as missed.
Figure notMeasured(const std::string& name, const std::string& target) {
    return {name, "–", "", target, false, false};
}

// The most bytes a whole game may send, against its floor, under each terminal type.
double floorTarget(const std::string& term) {
    if (term == "xterm-256color") return 1.6;
    if (term == "tmux-256color") return 2.0;
    // addGameFigures takes 0 as "no limit": the row still shows the bytes and the ratio, but is
    // marked as not measured.
    return 0; // none set
}

constexpr double replayTarget = 2.5; // at least this many times fewer bytes than ncurses

// The replay's byte count is a fair yardstick only if it drew the same screens. One differing cell
// or cursor in any compared phase is enough to fail, and so is a replay still running after its
// timeout, for which waitExit gives -1.
bool replayFaithful(const ReplayResults& r) {
    return r.ran && r.cellsDiffering == 0 && r.cursorsDiffering == 0 && r.exitStatus == 0;
}

// Adds three rows for a run that finished: bytes against the floor, bytes against the replay, and
// heap allocations.
void addGameFigures(std::vector<Figure>& figures, const GameRunResults& g) {
    // A run that stopped gets a single row in place of the three. Its measuredAtAll stays true, so
    // it is reported as a missed target and not as unmeasured; writeGameDetails prints the failure
    // the row points to.
    if (!g.ran) {
        const std::string stopped = "stopped: see Details";
        figures.push_back({"Bytes for the whole game under " + g.term, stopped, "", "–", false});
        return;
    }
    const double bytes = double(g.total.bytes), floorBytes = double(g.total.floor);
    const double most = floorTarget(g.term);
    // The limit is the floor times the terminal's factor: with a floor of 100,000 bytes under
    // xterm-256color, 150,000 bytes meet it (1.50 x) and 170,000 do not (1.70 x).
    figures.push_back(
        {"Bytes for the whole game under " + g.term + ", against the floor",
         withThousands(g.total.bytes) + " bytes" +
             format(" (%.2f x the floor)", bytes / floorBytes),
         "floor " + withThousands(g.total.floor) + " bytes; full repaint " +
             withThousands(g.total.repaint),
         most > 0 ? format("at most %.1f x the floor", most) : "none for this terminal",
         most > 0 && bytes <= most * floorBytes, most > 0});
    const double replay = double(g.replay.bytes);
    // Here more is better: a game of 100,000 bytes needs a replay of at least 250,000. An
    // unfaithful replay fails the figure whatever its size, and the baseline column says so.
    figures.push_back(
        {"Bytes for the whole game under " + g.term + ", against the ncurses replay",
         withThousands(g.total.bytes) + " bytes" + format(" (%.2f x fewer)", replay / bytes),
         "replay " + withThousands(g.replay.bytes) + " bytes" +
             (replayFaithful(g.replay) ? "" : ", screens NOT reproduced"),
         format("at least %.1f x fewer than the replay", replayTarget),
         replayFaithful(g.replay) && replay >= replayTarget * bytes});
    const AllocationResults& a = g.allocations;
    // A count of 0 is not enough on its own, as a run that counted nothing or broke off early
    // would give it too. So allocations before the first screen, the marker, the return to the
    // menu and a zero exit status are required as well. Those at the exit are shown but not
    // judged.
    figures.push_back(
        {"Heap allocations after the first screen, whole game under " + g.term,
         std::to_string(a.measured) + " (" + std::to_string(a.startup) +
             " before the first screen, " + std::to_string(a.closing) + " at the exit)",
         "", "0",
         a.measured == 0 && a.startup > 0 && a.markerSeen && g.backAtMenu && g.exitStatus == 0});
}

// Steps are whole milliseconds, and each time stamp carries the pty's delivery time (a
// tenth of a millisecond or two): a step is early when it rounds to less than 3,333 ms.
bool countdownMet(const Countdown& c) {
    // Twenty steps of 3,333 ms make 66,660 ms. Both tests are needed: a step of 3,300 ms followed
    // by one of 3,366 ms leaves the total right, but the first is early. A step of 3,332.6 ms
    // still rounds to 3,333 and passes.
    return c.complete && std::fabs(c.totalMs - 66660) <= 5 && c.earliestStepMs >= 3332.5;
}

// realTime becomes the row's measuredAtAll, so a quick run shows its times without having them
// judged.
Figure countdownFigure(const char* name, const Countdown& c, bool realTime) {
    return {name,
            format("%.1f ms total", c.totalMs) +
                format(", earliest step %.2f ms", c.earliestStepMs),
            "",
            "total within 5 ms of 66,660 ms, no step early",
            countdownMet(c),
            realTime};
}

// Builds the rows in the order they are printed. A measurement that is absent still leaves a row
// through notMeasured, so a shortened run shows what it left out.
std::vector<Figure> collectFigures(const Options& options, const RunResults& r) {
    std::vector<Figure> figures;
    for (const GameRunResults& g : r.games)
        addGameFigures(figures, g);
    if (r.games.empty())
        figures.push_back(notMeasured("Bytes for the whole game", "at most 1.6 x the floor"));

    const TimingResults& t = r.timing;
    const std::string echoName = "Key to echo, median of " + std::to_string(t.gameEchoMs.size());
    // Only the game's samples are tested here, so whoever fills them must fill the replay's too:
    // the ratio and the target both rest on the replay's median.
    if (!t.gameEchoMs.empty()) {
        // Equal medians meet the target. A game at 0.180 ms against a replay at 0.200 ms shows as
        // 0.90 x.
        const double echo = median(t.gameEchoMs), replayEcho = median(t.replayEchoMs);
        figures.push_back({echoName,
                           format("%.3f ms", echo) + format(" (%.2f x)", echo / replayEcho),
                           format("ncurses replay %.3f ms", replayEcho),
                           "no slower than the ncurses replay", echo <= replayEcho});
    } else {
        figures.push_back(notMeasured(echoName, "no slower than the ncurses replay"));
    }

    const TimedSessionResults& s = r.session;
    // Used for the countdowns and the pause's CPU, which are judged only at real speed. The idle
    // CPU row does not use it and is judged in a quick run too.
    const bool realTime = s.ran && !options.quick;
    // Names the row only when the session did not run; otherwise the name carries the seconds
    // really spent idle.
    const char* idleName = "CPU idle at the menu, 60 s";
    if (s.ran)
        figures.push_back({format("CPU idle at the menu, %.0f s", s.idleSeconds),
                           format("%.3f ms per minute", s.idleCpuMsPerMinute) +
                               format(" (%.0f ms by clock ticks)", s.idleCpuTicksMsPerMinute),
                           "", "under 10 ms per minute", s.idleCpuMsPerMinute < 10});
    else
        figures.push_back(notMeasured(idleName, "under 10 ms per minute"));
    // Under the quick run's faketime the game also carries libfaketime.
    if (s.ran && t.baselineKb > 0) {
        // A peak of 5,900 kB over a baseline of 5,000 kB gives 1.18 and meets the limit of 1.2.
        // The condition above keeps a zero baseline out of the division.
        const double ratio = double(s.peakMemoryKb) / double(t.baselineKb);
        figures.push_back({"Peak memory (VmHWM) through the timed session",
                           std::to_string(s.peakMemoryKb) + " kB" + format(" (%.2f x)", ratio),
                           std::to_string(t.baselineKb) + " kB", "at most 1.2 x the baseline",
                           ratio <= 1.2, !options.quick});
    } else {
        figures.push_back(notMeasured("Peak memory (VmHWM) through the timed session",
                                      "at most 1.2 x the baseline"));
    }
    const std::string startName =
        "Start to the first screen drawn, median of " + std::to_string(t.gameStartMs.size());
    if (!t.gameStartMs.empty()) {
        // The target is a fixed 20 ms. The baseline's median only supplies the ratio shown beside
        // it.
        const double start = median(t.gameStartMs), baseStart = median(t.baselineStartMs);
        figures.push_back({startName,
                           format("%.2f ms", start) + format(" (%.2f x)", start / baseStart),
                           format("%.2f ms", baseStart), "at most 20 ms", start <= 20});
    } else {
        figures.push_back(notMeasured(startName, "at most 20 ms"));
    }
    // The same words stand in countdownFigure; change both together, or the target will read
    // differently when the session did not run.
    const char* countdownTarget = "total within 5 ms of 66,660 ms, no step early";
    const char* pauseName = "CPU while a pause runs (the instructions countdown)";
    if (s.ran) {
        figures.push_back(countdownFigure("Countdown, instructions: 20 steps of 3,333 ms",
                                          s.instructions, realTime));
        figures.push_back(countdownFigure("Countdown, State Capitals: 20 steps of 3,333 ms",
                                          s.capitals, realTime));
        figures.push_back(
            {format("CPU while a pause runs (the instructions countdown, %.0f s)", s.pauseSeconds),
             format("%.3f ms per minute", s.pauseCpuMsPerMinute) +
                 format(" (%.0f ms by clock ticks)", s.pauseCpuTicksMsPerMinute),
             "", "under 10 ms per minute", s.pauseCpuMsPerMinute < 10, realTime});
    } else {
        figures.push_back(
            notMeasured("Countdown, instructions: 20 steps of 3,333 ms", countdownTarget));
        figures.push_back(
            notMeasured("Countdown, State Capitals: 20 steps of 3,333 ms", countdownTarget));
        figures.push_back(notMeasured(pauseName, "under 10 ms per minute"));
    }
    return figures;
}

// ---- Markdown --------------------------------------------------------------------------------

std::string orDash(const std::string& text) {
    // For the baseline, the one column that may be left empty.
    return text.empty() ? "–" : text;
}

// Two decimals, as in 1.50 for 150 over 100. A zero divisor gives a dash, which happens for a
// phase with waits but no bytes or no floor.
std::string ratio(std::uint64_t over, std::uint64_t under) {
    return under > 0 ? format("%.2f", double(over) / double(under)) : "–";
}

void writeFigures(std::ostream& md, const std::vector<Figure>& figures) {
    md << "| Figure | Measured | Baseline | Target | Met |\n|---|---|---|---|---|\n";
    for (const Figure& f : figures)
        md << "| " << f.name << " | " << f.measured << " | " << orDash(f.baseline) << " | "
           << f.target << " | "
           << (!f.measuredAtAll ? "not measured"
               : f.met          ? "yes"
                                : "**no**")
           << " |\n";
}

void writeBytes(std::ostream& md, const GameRunResults& g) {
    md << "\n### Where the bytes go, under " << g.term << "\n\n"
       << "| Part of the run | Waits | Game's bytes | Floor | Game / floor | ncurses replay | "
          "Replay / game | Full repaint |\n"
       << "|---|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < g.phases.size(); ++i) {
        const PhaseTotals& p = g.phases[i];
        // A phase the run never reached is left out of the table. The index still counts it, so
        // later phases keep their match in the replay's list.
        if (p.bytes == 0 && p.waits == 0) continue;
        // Both lists are matched by position. A replay without an entry for this phase counts as 0
        // bytes, as does a phase replayFrames skipped for having no frame of its own.
        const std::uint64_t replay = i < g.replay.phaseBytes.size() ? g.replay.phaseBytes[i] : 0;
        md << "| " << p.name << " | " << p.waits << " | " << withThousands(p.bytes) << " | "
           << withThousands(p.floor) << " | " << ratio(p.bytes, p.floor) << " | "
           << withThousands(replay) << " | " << ratio(replay, p.bytes) << " | "
           << withThousands(p.repaint) << " |\n";
    }
    md << "| **total** | " << g.total.waits << " | " << withThousands(g.total.bytes) << " | "
       << withThousands(g.total.floor) << " | " << ratio(g.total.bytes, g.total.floor) << " | "
       << withThousands(g.replay.bytes) << " | " << ratio(g.replay.bytes, g.total.bytes) << " | "
       << withThousands(g.total.repaint) << " |\n\n";
    // What ncurses used to spend around every update; a writer that keeps the attributes
    // between updates spends nothing of it.
    if (g.resetsAtEnd == 0 && g.redundantAttributeBytes == 0) return;
    // The 14 bytes are 8 for the colour reset, 3 for the character set and 3 for the attribute
    // reset. Ten such waits come to 140 bytes.
    md << g.resetsAtEnd << " of the game's " << g.total.waits
       << " waits ended their output with ncurses' return to normal attributes "
          "(`ESC[39;49m ESC(B ESC[m`, 14 bytes), "
       << withThousands(std::uint64_t(g.resetsAtEnd) * 14)
       << " bytes; colour sequences that opened an update only to bring back the colours the "
          "last one drew in came to "
       << withThousands(g.redundantAttributeBytes) << " bytes.\n";
}

// Each game takes two columns, its own and its replay's, so the heading, the rule under it and
// every row must loop over the same games in the same order.
void writeKinds(std::ostream& md, const std::vector<GameRunResults>& games) {
    md << "\n### What the bytes were for\n\n| |";
    for (const GameRunResults& g : games)
        md << " Game, " << g.term << " | ncurses replay, " << g.term << " |";
    md << "\n|---|";
    for (std::size_t i = 0; i < games.size(); ++i)
        md << "---|---|";
    md << "\n";
    // The enum's value indexes both the names and the byte counts, so a new kind needs its name at
    // the same position, before `count`.
    for (int kind = 0; kind < static_cast<int>(ByteKind::count); ++kind) {
        md << "| " << byteKindNames[kind] << " |";
        for (const GameRunResults& g : games)
            md << " " << withThousands(g.kinds.bytes[kind]) << " | "
               << withThousands(g.replay.kinds.bytes[kind]) << " |";
        md << "\n";
        // This extra row is a part of the glyph row above it, not a kind of its own; adding it to
        // the others would count those bytes twice.
        if (kind == static_cast<int>(ByteKind::glyphs)) {
            md << "| of them, glyphs on cells that looked the same before |";
            for (const GameRunResults& g : games)
                md << " " << withThousands(g.kinds.rewrittenGlyphs) << " | "
                   << withThousands(g.replay.kinds.rewrittenGlyphs) << " |";
            md << "\n";
        }
    }
}

// Spells out the escape byte, so that ESC followed by [5n reads "ESC[5n" and the report holds no
// raw control sequence from this list.
std::string shownSequence(const std::string& sequence) {
    std::string shown;
    for (char c : sequence)
        shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    return shown;
}

void writeGameDetails(std::ostream& md, const GameRunResults& g) {
    if (!g.ran) {
        // The closing fence follows the failure text directly, so that text has to end with a
        // newline for the code block to close.
        md << "- Whole game under " << g.term << ": the run stopped:\n\n```\n"
           << g.failure << "```\n\n";
        return;
    }
    md << "- Whole game under " << g.term << ": " << g.rightAnswers << " right and "
       << g.wrongAnswers << " wrong answers, " << g.contestsLost << " contest lost and "
       << g.contestsWon << " won, " << g.otherKeyScreens << " other screens that waited for a key, "
       << (g.backAtMenu ? "the high scores and the menu" : "no menu") << "; exit status "
       << g.exitStatus << " after Quit (0 expected); " << g.framesKept
       << " frames replayed; the replay "
       << (replayFaithful(g.replay)
               ? "showed every part's last screen cell for cell, cursor included"
               : "did NOT reproduce the screens: " + std::to_string(g.replay.cellsDiffering) +
                     " cells and " + std::to_string(g.replay.cursorsDiffering) +
                     " cursors differ, exit status " + std::to_string(g.replay.exitStatus))
       << "; peak memory " << g.peakMemoryKb << " kB with the two preloads.\n";
    for (const std::string& trace : g.allocations.callers)
        md << "  - an allocation after the first screen, called from:" << trace << "\n";
    if (!g.unknownSequences.empty()) {
        md << "  - Sequences the terminal model passed over:";
        for (const auto& [sequence, count] : g.unknownSequences)
            md << " `" << shownSequence(sequence) << "` × " << count << ";";
        md << "\n";
    }
}

void writeDetails(std::ostream& md, const RunResults& r) {
    md << "\n### Details\n\n";
    for (const GameRunResults& g : r.games)
        writeGameDetails(md, g);
    const TimedSessionResults& s = r.session;
    // Joins the steps with commas, as in "3333.10, 3333.05"; no steps give an empty text.
    const auto steps = [](const Countdown& c) {
        std::string text;
        for (double step : c.steps)
            text += (text.empty() ? "" : ", ") + format("%.2f", step);
        return text;
    };
    if (s.ran)
        md << "- Timed session: exit status " << s.exitStatus << " after the break (255 expected); "
           << s.idleBytes << " bytes sent while idle at the menu.\n"
           << "- Countdown steps, instructions (ms): " << steps(s.instructions) << ".\n"
           << "- Countdown steps, State Capitals (ms): " << steps(s.capitals) << ".\n";
    const TimingResults& t = r.timing;
    // The same test as in collectFigures, so the spread appears exactly when the median row has a
    // value.
    if (!t.gameStartMs.empty())
        md << "- Start-up (ms, min / median / max): game " << spread(t.gameStartMs, "%.2f")
           << "; baseline " << spread(t.baselineStartMs, "%.2f") << ".\n"
           << "- Peak memory at the first screen: game " << t.gameFirstScreenKb << " kB, baseline "
           << t.baselineKb << " kB.\n";
    if (!t.gameEchoMs.empty())
        md << "- Key to echo (ms, min / median / max): game " << spread(t.gameEchoMs, "%.3f")
           << "; ncurses replay " << spread(t.replayEchoMs, "%.3f") << ".\n";
}

} // namespace

void writeReport(const Options& options, const RunResults& results) {
    // Collected once and used for both the file and the printed table, so the two cannot disagree.
    const std::vector<Figure> figures = collectFigures(options, results);
    std::ofstream md(options.out);
    writeFigures(md, figures);
    // The byte tables need finished runs. writeDetails gets the full results instead, since it
    // also reports the runs that stopped.
    std::vector<GameRunResults> ran;
    for (const GameRunResults& g : results.games)
        if (g.ran) ran.push_back(g);
    for (const GameRunResults& g : ran)
        writeBytes(md, g);
    if (!ran.empty()) writeKinds(md, ran);
    writeDetails(md, results);

    // The widths match those of the rows below. They are minimums: a longer text is printed whole
    // and pushes the rest of its row to the right.
    std::printf("\n%-72s %-40s %-44s %s\n", "figure", "measured", "baseline", "target");
    for (const Figure& f : figures)
        std::printf("%-72s %-40s %-44s %s%s\n", f.name.c_str(), f.measured.c_str(),
                    orDash(f.baseline).c_str(), f.target.c_str(),
                    !f.measuredAtAll ? "  [not measured]"
                    : f.met          ? "  [met]"
                                     : "  [NOT MET]");
}

} // namespace bench
