// veltrano-class export games|answers: the record as CSV for a spreadsheet or a grade book
// (RFC 4180: CRLF line ends, a header row, UTF-8), written as the store streams it.
#include "class/common/times.h"
#include "class/views/text.h"
#include "class/views/view_support.h"
#include "class/views/views.h"

#include <cstdio>
#include <unistd.h>

namespace vclass {
namespace {

// Turns the chosen games or answers into CSV rows and hands them on in large pieces. exportCommand
// checks the arguments, opens the store and supplies a sink that writes to standard output, while
// writeExport does the work for whatever sink it is given. Both exporters send a title row first
// and then one row a record through the CsvWriter, closing every row with end(). The titles and
// the calls that fill a row must stay in the same order, since nothing else ties a value to its
// column.
const char help[] =
    "Usage: veltrano-class export games|answers [OPTION]...\n"
    "Writes the class's record as CSV (RFC 4180, UTF-8, a header row) on standard output:\n"
    "  games    one row a game, in the order they started: game,pupil,user,from,started,\n"
    "           ended,end,right,wrong,percent,contests_lost,contests_won,best_level\n"
    "  answers  one row an answer, in the order they were given: game,pupil,started,state,\n"
    "           capital,answer,right,seconds,level,contest,opponent\n"
    "Times are local, as YYYY-MM-DD HH:MM:SS. A cell beginning with =, +, -, @, a tab or a\n"
    "carriage return gets a leading apostrophe, so that a spreadsheet keeps it as text.\n"
    "On a terminal, control characters are shown escaped; elsewhere every byte is kept.\n"
    "\n"
    "      --pupil NAME   only this pupil's games\n"
    "      --since DATE   only games started on DATE (YYYY-MM-DD) or later\n"
    "      --until DATE   only games started on DATE or earlier\n"
    "      --store PATH   the store: an SQLite file or a postgresql:// address\n"
    "      --system       the system service's store (/var/lib/veltrano/class.db)\n"
    "      --help         print this help and exit\n";

// Rows gathered in a buffer and given to the sink in large pieces. On a terminal, control
// characters are shown escaped as the report shows them; elsewhere every byte is kept.
class CsvWriter {
  public:
    CsvWriter(bool escaped, const CsvSink& sink) : onTerminal_(escaped), sink_(sink) {}
    // Sends the rows still gathered when an exporter leaves by an exception; after a normal
    // writeExport the buffer is already empty and the sink is not called.
    ~CsvWriter() { flush(); }
    // For text that may hold commas, quotes or line breaks. Escaping comes before quoting, so on a
    // terminal a typed line feed has already become the four characters \x0a and no longer makes
    // the cell quoted.
    void cell(std::string_view text) {
        separate();
        if (onTerminal_)
            appendCsvCell(buffer_, shown(text));
        else
            appendCsvCell(buffer_, text);
    }
    // Goes past appendCsvCell, which would take a leading minus for a formula and put an
    // apostrophe before it.
    void number(std::int64_t value) {
        separate();
        buffer_ += std::to_string(value);
    }
    // Several cells made once, for the part of a row that repeats.
    std::string prepared(std::initializer_list<std::string_view> cells) const {
        // Joins the cells with its own commas and leaves first_ alone, so the result has to go in
        // through raw(); cell() would quote the whole group as one.
        std::string out;
        bool first = true;
        for (std::string_view text : cells) {
            if (!first) out += ',';
            first = false;
            if (onTerminal_)
                appendCsvCell(out, shown(text));
            else
                appendCsvCell(out, text);
        }
        return out;
    }
    // The text is neither escaped nor quoted: the caller must pass only what needs neither, such
    // as titles and times, or cells already made by prepared().
    void raw(std::string_view text) {
        separate();
        buffer_ += text;
    }
    void end() {
        buffer_ += "\r\n";
        first_ = true;
        // Checked only at a row's end, so a piece given out here holds whole rows and is a little
        // over 65536 bytes.
        if (buffer_.size() > 1 << 16) flush();
    }
    // False when anything written so far failed (a full disk, a closed pipe).
    bool flush() {
        // An empty buffer counts as written without a call to the sink.
        const bool written = buffer_.empty() || sink_(buffer_);
        buffer_.clear();
        return written;
    }

  private:
    void separate() {
        // The comma goes before a cell, not after it: a row of a and b grows as "a", then ",b",
        // and none is left over when end() closes it.
        if (!first_) buffer_ += ',';
        first_ = false;
    }
    std::string buffer_;
    bool first_ = true;
    bool onTerminal_;
    // A reference, not a copy: the sink must outlive the writer, whose destructor may still call
    // it.
    const CsvSink& sink_;
};

const char* endingText(Ending end) {
    return end == Ending::Won ? "won" : end == Ending::Break ? "break" : "playing";
}

void exportGames(Store& store, const GameFilter& filter, CsvWriter& csv) {
    for (const char* title : {"game", "pupil", "user", "from", "started", "ended", "end", "right",
                              "wrong", "percent", "contests_lost", "contests_won", "best_level"})
        csv.raw(title);
    csv.end();
    for (const GameRow& game : store.games(filter)) {
        csv.cell(game.game);
        csv.cell(game.pupil);
        csv.cell(game.user);
        csv.cell(game.from);
        csv.raw(localTime(game.startedMs));
        // A game with no end time still gets its empty cell, or the later values would move one
        // column to the left.
        csv.raw(game.endedMs ? localTime(*game.endedMs) : "");
        csv.raw(endingText(game.end));
        csv.number(game.right);
        csv.number(game.wrong);
        // A bare number rounded down, without a percent sign: 2 right and 1 wrong give 200 / 3 =
        // 66. With no answers the cell is empty, which also avoids dividing by zero.
        csv.raw(game.right + game.wrong
                    ? std::to_string(game.right * 100 / (game.right + game.wrong))
                    : "");
        csv.number(game.contestsLost);
        csv.number(game.contestsWon);
        csv.number(game.bestLevel);
        csv.end();
    }
}

// Milliseconds as seconds with exactly three decimals, made with integers so that nothing is
// rounded: 12034 starts as "12.000", and the remainder 34 overwrites the zeros with 0, 3 and 4 to
// give "12.034".
std::string seconds(std::int64_t ms) {
    std::string text = std::to_string(ms / 1000) + ".000";
    const auto thousandths = static_cast<int>(ms % 1000);
    text[text.size() - 3] = static_cast<char>('0' + thousandths / 100);
    text[text.size() - 2] = static_cast<char>('0' + thousandths / 10 % 10);
    text[text.size() - 1] = static_cast<char>('0' + thousandths % 10);
    return text;
}

void exportAnswers(Store& store, const GameFilter& filter, CsvWriter& csv) {
    for (const char* title : {"game", "pupil", "started", "state", "capital", "answer", "right",
                              "seconds", "level", "contest", "opponent"})
        csv.raw(title);
    csv.end();
    // A game's own cells are made once, not once an answer.
    std::string game = "-", gameCells;
    store.eachAnswer(filter, [&](const AnswerRow& answer) {
        // Compares with the previous answer's game only. Answers of two games that alternate would
        // have the cells made again each time, but the rows would still be right.
        if (answer.game != game) {
            game = answer.game;
            gameCells = csv.prepared({answer.game, answer.pupil, localTime(answer.startedMs)});
        }
        csv.raw(gameCells);
        csv.cell(answer.state);
        csv.cell(answer.capital);
        csv.cell(answer.answer);
        csv.raw(answer.right ? "1" : "0");
        csv.raw(seconds(answer.tookMs));
        csv.number(answer.level);
        csv.raw(answer.contest ? "1" : "0");
        csv.cell(answer.opponent);
        csv.end();
    });
}

} // namespace

bool writeExport(Store& store, const GameFilter& filter, ExportKind kind, bool escaped,
                 const CsvSink& sink) {
    CsvWriter csv(escaped, sink);
    if (kind == ExportKind::Games)
        exportGames(store, filter, csv);
    else
        exportAnswers(store, filter, csv);
    // Sends the last rows, which seldom fill a piece, while their result can still be returned; a
    // destructor could not report it.
    return csv.flush();
}

int exportCommand(int argc, char** argv) {
    const std::string command = "veltrano-class export";
    Options options;
    if (auto status = readOptions(
            command, argc, argv,
            {{"pupil", true}, {"since", true}, {"until", true}, {"store", true}, {"system", false}},
            help, options))
        return *status;
    if (options.words.empty()) return usageError(command, "say what to export: games or answers");
    const std::string what = options.words[0];
    if (what != "games" && what != "answers")
        return usageError(command, "cannot export '" + what + "': games or answers");
    if (options.words.size() > 1)
        return usageError(command, "unexpected argument '" + options.words[1] + "'");
    const auto filter = chosenGames(command, options);
    if (!filter) return 2;
    auto store = openViewStore(command, options);
    if (!store) return 1;
    const CsvSink toStdout = [](std::string_view piece) {
        // Flushed piece by piece, because fwrite may only have filled stdio's buffer and a full
        // disk would show itself later.
        return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size() &&
               std::fflush(stdout) == 0;
    };
    bool written = false;
    try {
        written =
            writeExport(*store, *filter, what == "games" ? ExportKind::Games : ExportKind::Answers,
                        isatty(STDOUT_FILENO), toStdout);
    } catch (const std::exception& error) {
        // The writer has been destroyed by now and has sent its gathered rows, so the output may
        // hold the beginning of the export; the status tells it from a complete one.
        std::fprintf(stderr, "%s: %s\n", command.c_str(), error.what());
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the CSV\n", command.c_str());
        return 1;
    }
    return 0;
}

} // namespace vclass
