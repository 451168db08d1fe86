// The class's record over either database: the events a server appends, each game's totals
// kept beside it, and the views' queries. Every value is a bound parameter.
#include "class/store/store.h"
#include "class/store/connection.h"
#include "class/store/schema.h"

#include <algorithm>
#include <initializer_list>
#include <map>

namespace vclass {
namespace {

using Params = std::vector<Value>;

// Keeps the games' record and the teacher's keys in a database reached through Connection. A batch
// of events is one write transaction: each event goes to the overload for its type, which, for all
// but a game's start, first compares its number with the last one stored, so that a repeated event
// changes nothing. Answers and contests update the totals in their game's row in the same
// transaction, which lets most views read that table alone. Queries share one filter builder that
// numbers parameters as it adds them. The schema is migrated before a store is handed out, and a
// game's start must be stored before its other events.
const char gameColumns[] =
    "games.id, games.pupil, games.user_name, games.origin, games.started_ms, games.ended_ms,"
    " games.ending, games.right_count, games.wrong_count, games.contests_lost,"
    " games.contests_won, games.best_level, games.level";

// readAnswer reads these by position, so the order here and there must change together.
const char answerColumns[] =
    "answers.state, answers.capital, answers.opponent, answers.answer, answers.is_right,"
    " answers.took_ms, answers.level, answers.contest";

// Any text but the two named counts as still playing, the column's default among them.
Ending endingOf(const std::string& text) {
    if (text == "won") return Ending::Won;
    if (text == "break") return Ending::Break;
    return Ending::Playing;
}

// The numbers are positions in gameColumns; a column added in its middle shifts all that follow.
GameRow gameRow(const Row& row) {
    GameRow game;
    game.game = row.text(0);
    game.pupil = row.text(1);
    game.user = row.text(2);
    game.from = row.text(3);
    game.startedMs = row.integer(4);
    // ended_ms is NULL while a game is being played, and endedMs is then left unset.
    if (!row.isNull(5)) game.endedMs = row.integer(5);
    game.end = endingOf(row.text(6));
    game.right = static_cast<int>(row.integer(7));
    game.wrong = static_cast<int>(row.integer(8));
    game.contestsLost = static_cast<int>(row.integer(9));
    game.contestsWon = static_cast<int>(row.integer(10));
    game.bestLevel = static_cast<int>(row.integer(11));
    game.level = static_cast<int>(row.integer(12));
    return game;
}

// The filter as a WHERE clause over `games`; only its shape is text, its values parameters.
std::string whereGames(const GameFilter& filter, Params& params, const char* more = nullptr) {
    std::string clause;
    // The first condition opens the clause and later ones are joined to it, so a filter with
    // nothing set gives "" and selects every game.
    auto add = [&](const std::string& condition) {
        clause += clause.empty() ? " WHERE " : " AND ";
        clause += condition;
    };
    // The value is stored before its number is taken, so the first becomes $1. A start from 1000
    // and the pupil Ada give " WHERE games.started_ms >= $1 AND games.pupil = $2" with 1000 and
    // Ada as parameters.
    auto parameter = [&](Value value) {
        params.push_back(std::move(value));
        return "$" + std::to_string(params.size());
    };
    if (filter.started.fromMs) add("games.started_ms >= " + parameter(*filter.started.fromMs));
    // The end is excluded, so two periods that share a boundary never count a game twice.
    if (filter.started.untilMs) add("games.started_ms < " + parameter(*filter.started.untilMs));
    if (filter.pupil) add("games.pupil = " + parameter(*filter.pupil));
    // `more` enters the SQL as it is, so it must be fixed text of the program and not a value.
    if (more) add(more);
    return clause;
}

// True when `text` is UTF-8 without NUL: what both databases keep as text, byte for byte.
bool storable(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == 0) return false;
        // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte such
        // as 0xA9 matches no case and gets 0, which refuses it as a start.
        const int length = c < 0x80         ? 1
                           : (c >> 5) == 6  ? 2
                           : (c >> 4) == 14 ? 3
                           : (c >> 3) == 30 ? 4
                                            : 0;
        if (length == 0 || at + length > text.size()) return false;
        // Drops the length bits from the lead byte: for two bytes the mask is 0x7f >> 2 = 0x1f, so
        // 0xC3 leaves 3. With 0xA9 next, 3 << 6 | 0x29 makes 0xE9.
        char32_t point = length == 1 ? c : c & (0x7f >> length);
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0) != 0x80) return false;
            point = (point << 6) | (next & 0x3f);
        }
        // The least code point for each length, with the length as index. A longer form than
        // needed is refused: 0xC0 0x80 decodes to 0, below 0x80, and would otherwise bring in a
        // NUL. Surrogates and points beyond 0x10ffff are refused too.
        static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        at += length;
    }
    return true;
}

// Called inside the write transaction and before the insert, so one bad text undoes the whole
// batch. The message names the game and the event's number, not the text.
void requireText(const Event& event, std::initializer_list<const std::string*> texts) {
    for (const std::string* text : texts)
        if (!storable(*text))
            throw StoreError("store: game " + event.game + " message " + std::to_string(event.seq) +
                             " holds text that is not UTF-8, or a NUL");
}

// One connection serves both reads and writes, and every change goes through writing().
class RecordStore : public Store {
  public:
    // `where` is used only in the message that refuses a newer schema. If the migration throws, no
    // store comes into being and the connection is released.
    RecordStore(std::unique_ptr<Connection> db, const std::string& where) : db_(std::move(db)) {
        migrate(*db_, where);
    }

    // All or nothing: when one event fails, those before it in the batch are rolled back too. The
    // events are applied in the order given, so a start and its answers may come in one batch.
    void append(const std::vector<Event>& events) override {
        writing([&] {
            for (const Event& event : events)
                std::visit([&](const auto& body) { apply(event, body); }, event.body);
        });
    }

    // Gives nullopt for a game that was never started. It reads without a lock, so the answer may
    // be out of date by the next write; before() reads the same columns under the transaction's
    // protection.
    std::optional<GameProgress> progress(const std::string& game) override {
        std::optional<GameProgress> found;
        db_->run("SELECT last_seq, level, in_contest, contest_right, finished FROM games"
                 " WHERE id = $1",
                 {game}, [&](const Row& row) {
                     found = GameProgress{static_cast<std::uint32_t>(row.integer(0)),
                                          static_cast<int>(row.integer(1)), row.integer(2) != 0,
                                          static_cast<int>(row.integer(3)), row.integer(4) != 0};
                 });
        return found;
    }

    // Changes only a game that is still playing, so calling it twice keeps the first time, and a
    // finished game keeps its ending. The mark is not final: a later answer or contest sets the
    // game back to playing and clears the time.
    void markBroken(const std::string& game, std::int64_t atMs) override {
        writing([&] {
            db_->run("UPDATE games SET ending = 'break', ended_ms = $2 WHERE id = $1"
                     " AND finished = 0 AND ending = 'playing'",
                     {game, atMs});
        });
    }

    std::vector<GameRow> games(const GameFilter& filter) override {
        Params params;
        // whereGames fills `params` while the text is built, so the statement is complete before
        // run gets both. The id settles the order of games that started in the same millisecond.
        std::string sql = std::string("SELECT ") + gameColumns + " FROM games" +
                          whereGames(filter, params) + " ORDER BY games.started_ms, games.id";
        std::vector<GameRow> rows;
        db_->run(sql, params, [&](const Row& row) { rows.push_back(gameRow(row)); });
        return rows;
    }

    // Either way the answers come by their game's start, then its id, then their number within the
    // game.
    void eachAnswer(const GameFilter& filter,
                    const std::function<void(const AnswerRow&)>& each) override {
        if (db_->localStatements())
            eachAnswerByGame(filter, each);
        else
            eachAnswerAtOnce(filter, each);
    }

    // Adds up the totals kept in the games' rows, so no answer is read. A pupil appears only with
    // at least one game that passes the filter, which is why the sums cannot be NULL.
    std::vector<PupilRow> pupils(const GameFilter& filter) override {
        Params params;
        std::string sql = "SELECT games.pupil, COUNT(*), MAX(games.best_level),"
                          " SUM(games.right_count), SUM(games.wrong_count),"
                          " SUM(games.contests_won) FROM games" +
                          whereGames(filter, params) + " GROUP BY games.pupil";
        std::vector<PupilRow> rows;
        db_->run(sql, params, [&](const Row& row) {
            rows.push_back({row.text(0), static_cast<int>(row.integer(1)),
                            static_cast<int>(row.integer(2)), static_cast<int>(row.integer(3)),
                            static_cast<int>(row.integer(4)), static_cast<int>(row.integer(5))});
        });
        // Sorted here, byte by byte, so that both databases give the same order whatever
        // their collation.
        std::sort(rows.begin(), rows.end(),
                  [](const PupilRow& a, const PupilRow& b) { return a.pupil < b.pupil; });
        return rows;
    }

    // Counts wrong answers by state and capital, then by what was answered. `limit` cuts the list
    // of capitals and `answersEach` the answers shown for one; both are counts from 0 up.
    std::vector<MissRow> misses(const GameFilter& filter, int limit, int answersEach) override {
        Params params;
        // All the games: the index of wrong answers alone, no game read.
        const bool all = !filter.pupil && !filter.started.fromMs && !filter.started.untilMs;
        std::string sql =
            "SELECT answers.state, answers.capital, answers.answer, COUNT(*)" +
            std::string(all ? " FROM answers WHERE answers.is_right = 0"
                            : " FROM games JOIN answers ON answers.game = games.id" +
                                  whereGames(filter, params, "answers.is_right = 0")) +
            " GROUP BY answers.state, answers.capital, answers.answer";
        // The map's order, by state and then capital, is what remains between capitals missed
        // equally often after the stable sort below.
        std::map<std::pair<std::string, std::string>, MissRow> byState;
        db_->run(sql, params, [&](const Row& row) {
            MissRow& miss = byState[{row.text(0), row.text(1)}];
            miss.state = row.text(0);
            miss.capital = row.text(1);
            const int times = static_cast<int>(row.integer(3));
            miss.misses += times;
            miss.answers.emplace_back(row.text(2), times);
        });
        std::vector<MissRow> rows;
        for (auto& [key, miss] : byState) {
            // Most frequent first, equal counts by text. Bonn 5, Quito 3 and Lima 3 become Bonn,
            // Lima, Quito; with answersEach 2 Quito is dropped, while the capital's misses stay
            // 11, since they were added up before the cut.
            std::sort(miss.answers.begin(), miss.answers.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            if (static_cast<int>(miss.answers.size()) > answersEach)
                miss.answers.resize(answersEach);
            rows.push_back(std::move(miss));
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const MissRow& a, const MissRow& b) { return a.misses > b.misses; });
        if (static_cast<int>(rows.size()) > limit) rows.resize(limit);
        return rows;
    }

    // Goes by the ending alone, so a game marked as broken leaves this list and comes back when
    // its next answer or contest is stored.
    std::vector<GameRow> playing() override {
        std::vector<GameRow> rows;
        db_->run(std::string("SELECT ") + gameColumns +
                     " FROM games WHERE ending = 'playing' ORDER BY games.started_ms, games.id",
                 {}, [&](const Row& row) { rows.push_back(gameRow(row)); });
        return rows;
    }

    int countGames(const GameFilter& filter) override {
        Params params;
        int count = 0;
        db_->run("SELECT COUNT(*) FROM games" + whereGames(filter, params), params,
                 [&](const Row& row) { count = static_cast<int>(row.integer(0)); });
        return count;
    }

    // Returns the number of games deleted, without their answers and contests. A filter with
    // nothing set deletes every game.
    int forget(const GameFilter& filter) override {
        std::int64_t deleted = 0;
        writing([&] {
            Params params;
            const std::string where = whereGames(filter, params);
            // The answers and contests go first: they refer to their game's row, and the subquery
            // can find them only while that row is there. All three statements number the
            // parameters alike, so one list serves them.
            for (const char* table : {"answers", "contests"})
                db_->run(std::string("DELETE FROM ") + table +
                             " WHERE game IN (SELECT id FROM games" + where + ")",
                         params);
            deleted = db_->run("DELETE FROM games" + where, params);
        });
        // After the commit, because scrub must run outside a transaction.
        db_->scrub();
        return static_cast<int>(deleted);
    }

    bool waitForChange(int timeoutMs) override { return db_->waitForChange(timeoutMs); }

  private:
    // One statement for all: a server a round trip away sorts them itself.
    void eachAnswerAtOnce(const GameFilter& filter,
                          const std::function<void(const AnswerRow&)>& each) {
        Params params;
        std::string sql = "SELECT games.id, games.pupil, games.started_ms, " +
                          std::string(answerColumns) + " FROM games CROSS JOIN answers" +
                          whereGames(filter, params, "answers.game = games.id") +
                          " ORDER BY games.started_ms, games.id, answers.seq";
        // One object is filled again for each row, so a visitor that wants to keep an answer must
        // copy what it needs before it returns.
        AnswerRow answer;
        db_->stream(sql, params, [&](const Row& row) {
            answer.game = row.view(0);
            answer.pupil = row.view(1);
            answer.startedMs = row.integer(2);
            // The game's id, pupil and start take columns 0 to 2, so the answer's begin at 3.
            readAnswer(row, 3, answer);
            each(answer);
        });
    }

    // The games in start order, then each game's answers along its key, in one read
    // transaction: SQLite sorts nothing, where one statement would sort every game's
    // answers again.
    void eachAnswerByGame(const GameFilter& filter,
                          const std::function<void(const AnswerRow&)>& each) {
        // The text is copied out of the row, since the list outlives the query that fills it.
        struct Game {
            std::string id, pupil;
            std::int64_t startedMs;
        };
        Params params;
        std::vector<Game> games;
        db_->script("BEGIN");
        try {
            db_->run("SELECT games.id, games.pupil, games.started_ms FROM games" +
                         whereGames(filter, params) + " ORDER BY games.started_ms, games.id",
                     params, [&](const Row& row) {
                         games.push_back({row.text(0), row.text(1), row.integer(2)});
                     });
            // The text is the same for every game, so the connection compiles it once and only
            // binds another id.
            const std::string sql = "SELECT " + std::string(answerColumns) +
                                    " FROM answers WHERE answers.game = $1 ORDER BY answers.seq";
            AnswerRow answer;
            for (const Game& game : games) {
                answer.game = game.id;
                answer.pupil = game.pupil;
                answer.startedMs = game.startedMs;
                // A game without answers calls the visitor not at all. What the visitor throws
                // ends the transaction below and then goes on to the caller.
                db_->run(sql, {game.id}, [&](const Row& row) {
                    readAnswer(row, 0, answer);
                    each(answer);
                });
            }
            db_->commit();
        } catch (...) {
            db_->rollback();
            throw;
        }
    }

    // `first` is the column where answerColumns begins in this query: 0 when they stand alone, 3
    // after a game's columns.
    static void readAnswer(const Row& row, int first, AnswerRow& answer) {
        answer.state = row.view(first);
        answer.capital = row.view(first + 1);
        answer.opponent = row.view(first + 2);
        answer.answer = row.view(first + 3);
        answer.right = row.integer(first + 4) != 0;
        answer.tookMs = row.integer(first + 5);
        answer.level = static_cast<int>(row.integer(first + 6));
        answer.contest = row.integer(first + 7) != 0;
    }

    // Runs `work` as one write transaction, rolls it back on any exception and passes that on. It
    // must not be called from within `work`, since transactions do not nest. beginWrite stands
    // outside the try: if it fails there is nothing to roll back.
    template <typename Work> void writing(Work work) {
        db_->beginWrite();
        try {
            work();
            // Before the commit, so that the notice belongs to the transaction: PostgreSQL
            // delivers it when the commit succeeds and drops it on a rollback.
            db_->announce();
            db_->commit();
        } catch (...) {
            db_->rollback();
            throw;
        }
    }

    // A start that is stored already changes nothing, so it can be sent again without resetting
    // the game's progress. The columns not named here take the schema's defaults: playing, level
    // 0, no totals.
    void apply(const Event& event, const StartEvent& start) {
        requireText(event, {&event.game, &start.pupil, &start.user, &start.from});
        db_->run(
            "INSERT INTO games (id, pupil, user_name, origin, started_ms, last_seq)"
            " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (id) DO NOTHING",
            {event.game, start.pupil, start.user, start.from, event.atMs, std::int64_t{event.seq}});
    }

    // The game's progress before `event`, or nullopt when the event is stored already.
    std::optional<GameProgress> before(const Event& event) {
        std::optional<GameProgress> found;
        // Where rows can be locked, the game's row is held until the commit, so two writers cannot
        // both find the same last number and store the same event. SQLite's write transaction
        // keeps the other writer out already.
        db_->run(std::string("SELECT last_seq, level, in_contest, contest_right, finished"
                             " FROM games WHERE id = $1") +
                     db_->lockRows(),
                 {event.game}, [&](const Row& row) {
                     found = GameProgress{static_cast<std::uint32_t>(row.integer(0)),
                                          static_cast<int>(row.integer(1)), row.integer(2) != 0,
                                          static_cast<int>(row.integer(3)), row.integer(4) != 0};
                 });
        if (!found) throw StoreError("store: game " + event.game + " has no start");
        // With 7 stored last, events 5 and 7 are skipped and 8 goes on. A gap is not refused: 10
        // would be taken too, and 8 skipped from then on.
        if (event.seq <= found->lastSeq) return std::nullopt;
        return found;
    }

    // Stores the answer and brings its game's progress and totals up to date.
    void apply(const Event& event, const AnswerEvent& answer) {
        requireText(event, {&answer.state, &answer.capital, &answer.opponent, &answer.answer});
        // Must come before the insert: game and number are the table's key, so a repeated answer
        // would otherwise fail and undo its whole batch.
        auto game = before(event);
        if (!game) return;
        db_->run("INSERT INTO answers (game, seq, at_ms, state, capital, opponent, answer,"
                 " is_right, took_ms, level, contest)"
                 " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                 {event.game, std::int64_t{event.seq}, event.atMs, answer.state, answer.capital,
                  answer.opponent, answer.answer, std::int64_t{answer.right}, answer.tookMs,
                  std::int64_t{answer.level}, std::int64_t{answer.contest}});
        // Outside a contest, level 49 leaves in_contest at 0, and level 50 sets it to 1 with no
        // right answers yet. Within one, a right answer after two others makes contest_right 3. A
        // wrong one leaves the count and sets the level to 0, but in_contest stays 1 until the
        // contest's own event clears it.
        int level = answer.level;
        bool inContest = answer.level >= 50;
        int contestRight = 0;
        if (answer.contest) {
            inContest = true;
            contestRight = game->contestRight + (answer.right ? 1 : 0);
            if (!answer.right) level = 0; // lost: only its contest message may follow
        }
        // best_level is compared with the answer's own level, $8, and not with $3, which a lost
        // contest has set to 0; it can only rise. Exactly one of $6 and $7 is 1. Setting the
        // ending back to playing revives a game that was marked as broken.
        db_->run("UPDATE games SET last_seq = $2, level = $3, in_contest = $4,"
                 " contest_right = $5, right_count = right_count + $6,"
                 " wrong_count = wrong_count + $7,"
                 " best_level = CASE WHEN best_level < $8 THEN $8 ELSE best_level END,"
                 " ending = 'playing', ended_ms = NULL WHERE id = $1",
                 {event.game, std::int64_t{event.seq}, std::int64_t{level}, std::int64_t{inContest},
                  std::int64_t{contestRight}, std::int64_t{answer.right ? 1 : 0},
                  std::int64_t{answer.right ? 0 : 1}, std::int64_t{answer.level}});
    }

    // Closes a contest: the level becomes 50 when won and 0 when lost, the contest's progress is
    // cleared, and one of the two totals goes up by 1. Only whether before() found the event new
    // matters here, not the progress it returns.
    void apply(const Event& event, const ContestEvent& contest) {
        if (!before(event)) return;
        db_->run("INSERT INTO contests (game, seq, at_ms, won) VALUES ($1, $2, $3, $4)",
                 {event.game, std::int64_t{event.seq}, event.atMs, std::int64_t{contest.won}});
        db_->run("UPDATE games SET last_seq = $2, level = $3, in_contest = 0, contest_right = 0,"
                 " contests_won = contests_won + $4, contests_lost = contests_lost + $5,"
                 " ending = 'playing', ended_ms = NULL WHERE id = $1",
                 {event.game, std::int64_t{event.seq}, std::int64_t{contest.won ? 50 : 0},
                  std::int64_t{contest.won ? 1 : 0}, std::int64_t{contest.won ? 0 : 1}});
    }

    // Sets finished, which keeps markBroken from changing the ending afterwards. The game's end is
    // the event's own time, not the time of storing it.
    void apply(const Event& event, const EndEvent& end) {
        if (!before(event)) return;
        db_->run("UPDATE games SET last_seq = $2, finished = 1, ending = $3, ended_ms = $4"
                 " WHERE id = $1",
                 {event.game, std::int64_t{event.seq}, std::string(end.won ? "won" : "break"),
                  event.atMs});
    }

  public:
    // Without an expiry the column is stored as NULL, which teacherKeys reads as a key that does
    // not run out. The hash is the table's key, so adding the same one twice throws.
    void addTeacherKey(const std::string& kind, const std::string& hash,
                       std::optional<std::int64_t> expiresMs) override {
        writing([&] {
            db_->run("INSERT INTO teacher_keys (hash, kind, expires_ms) VALUES ($1, $2, $3)",
                     {hash, kind, expiresMs ? Value(*expiresMs) : Value()});
        });
    }

    // A key is valid while its expiry lies after `nowMs`; at that very millisecond it is out.
    // Expired rows are only passed over here, and stay in the table until the keys are revoked.
    std::vector<std::string> teacherKeys(const std::string& kind, std::int64_t nowMs) override {
        std::vector<std::string> hashes;
        db_->run("SELECT hash FROM teacher_keys WHERE kind = $1"
                 " AND (expires_ms IS NULL OR expires_ms > $2)",
                 {kind, nowMs}, [&](const Row& row) { hashes.push_back(row.text(0)); });
        return hashes;
    }

    // Removes keys of every kind, so links and sessions end together. The count includes those
    // that had expired already.
    int revokeTeacherKeys() override {
        std::int64_t removed = 0;
        writing([&] { removed = db_->run("DELETE FROM teacher_keys", {}); });
        return static_cast<int>(removed);
    }

  private:
    std::unique_ptr<Connection> db_;
};

// Only these two prefixes, at the very start, mean a server. Anything else is taken as a file's
// path, a libpq string such as "host=..." included.
bool isPostgres(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

} // namespace

// What a Store does when it does not override the three key functions: adding a key is an error,
// since a link that was not stored could never work, while listing finds none and revoking ends
// none.
void Store::addTeacherKey(const std::string&, const std::string&, std::optional<std::int64_t>) {
    throw StoreError("this store keeps no teacher's keys");
}

std::vector<std::string> Store::teacherKeys(const std::string&, std::int64_t) {
    return {};
}

int Store::revokeTeacherKeys() {
    return 0;
}

// Returns a store whose schema is up to date, or throws.
std::unique_ptr<Store> Store::open(const std::string& where) {
    // The connection string, which may hold a password, is not passed on as the store's name; the
    // fixed words stand in its place in the message about a newer schema.
    if (isPostgres(where))
        return std::make_unique<RecordStore>(openPostgres(where), "on the PostgreSQL server");
    return std::make_unique<RecordStore>(openSqlite(where), where);
}

} // namespace vclass
