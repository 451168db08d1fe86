// The class's record: every game's events, kept in SQLite or PostgreSQL behind one interface.
// The server appends what games send; the teacher's views read it back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vclass {

struct StartEvent {
    std::string pupil; // as typed, in UTF-8
    std::string user;
    std::string from;
};
struct AnswerEvent {
    std::string state, capital, opponent, answer;
    bool right;
    std::int64_t tookMs;
    int level;
    bool contest;
};
struct ContestEvent {
    bool won;
};
struct EndEvent {
    bool won; // false: a break
};
struct Event {
    std::string game;
    std::uint32_t seq;
    std::int64_t atMs;
    std::variant<StartEvent, AnswerEvent, ContestEvent, EndEvent> body;
};

// What the checks need to judge a game's next message. `level` is the level the game's
// last answer left (50 in a contest); `inContest` holds from the answer that reached 50
// until the `contest` message, and `contestRight` counts that contest's right answers.
// A contest answer that was wrong leaves `inContest` with `level` 0: the contest is lost
// and only its `contest` message (won: false) may follow. After `contest` won: false the
// level is 0 and `inContest` false; after won: true, `inContest` is false at level 50 and
// only `end` may follow. `ended` is true once `end` is stored (not for markBroken).
struct GameProgress {
    std::uint32_t lastSeq;
    int level;
    bool inContest;
    int contestRight;
    bool ended;
};

class StoreError : public std::runtime_error {
  public:
    using runtime_error::runtime_error;
};

// How a game stands for the views: won, ended by a break, or still playing.
enum class Ending { Won, Break, Playing };

// A window of time for the views; a missing bound is open.
struct Period {
    std::optional<std::int64_t> fromMs;  // inclusive
    std::optional<std::int64_t> untilMs; // exclusive
};

// Which games a view or forget looks at: a period of start times, and perhaps one pupil.
struct GameFilter {
    Period started;
    std::optional<std::string> pupil;
};

// One game as the views and the games export show it.
struct GameRow {
    std::string game, pupil, user, from;
    std::int64_t startedMs;
    std::optional<std::int64_t> endedMs;
    Ending end;
    int right, wrong, contestsLost, contestsWon, bestLevel, level;
};

// One answer as the answers export shows it. Its text is the store's own, valid only
// while the call that gets it runs: a year's answers stream without a copy each.
struct AnswerRow {
    std::string_view game, pupil;
    std::int64_t startedMs;
    std::string_view state, capital, opponent, answer;
    bool right;
    std::int64_t tookMs;
    int level;
    bool contest;
};

// One pupil's line of the report.
struct PupilRow {
    std::string pupil;
    int games, bestLevel, right, wrong, contestsWon;
};

// A capital the class missed, with how often each wrong answer was given.
struct MissRow {
    std::string state, capital;
    int misses;
    std::vector<std::pair<std::string, int>> answers; // most common first
};

class Store {
  public:
    // A path (SQLite) or a postgresql:// connection string; creates or migrates the schema.
    static std::unique_ptr<Store> open(const std::string& where);
    virtual ~Store() = default;

    // All or nothing, durable when it returns; an event whose game and seq are stored
    // already is skipped. Throws StoreError.
    virtual void append(const std::vector<Event>& events) = 0;
    // Where a game stands; nullopt for a game never seen.
    virtual std::optional<GameProgress> progress(const std::string& game) = 0;
    // A game whose connection ended without its end: shown as ended by a break until more
    // of it comes.
    virtual void markBroken(const std::string& game, std::int64_t atMs) = 0;

    // The views' queries. Rows come in start order (games, answers) or by name (pupils).
    virtual std::vector<GameRow> games(const GameFilter& filter) = 0;
    // Calls each answer in turn, so that an export of a year's answers streams.
    virtual void eachAnswer(const GameFilter& filter,
                            const std::function<void(const AnswerRow&)>& row) = 0;
    virtual std::vector<PupilRow> pupils(const GameFilter& filter) = 0;
    // The capitals most missed, at most `limit`, each with at most `answersEach` answers.
    virtual std::vector<MissRow> misses(const GameFilter& filter, int limit, int answersEach) = 0;
    // The games being played now (not ended), for watch.
    virtual std::vector<GameRow> playing() = 0;
    // How many games the filter selects; forget deletes them, with their events.
    virtual int countGames(const GameFilter& filter) = 0;
    virtual int forget(const GameFilter& filter) = 0;

    // Blocks until the store may have changed or `timeoutMs` passes; true when woken by a
    // change. Cheap: no query runs while nothing happens.
    virtual bool waitForChange(int timeoutMs) = 0;

    // The teacher's secrets, each kept only as its hash: the sign-in links ("link") and
    // the signed-in browsers ("session"). A missing expiry never expires.
    virtual void addTeacherKey(const std::string& kind, const std::string& hash,
                               std::optional<std::int64_t> expiresMs);
    // The hashes of `kind` that have not expired at `nowMs`.
    virtual std::vector<std::string> teacherKeys(const std::string& kind, std::int64_t nowMs);
    // Ends every link and every session; returns how many there were.
    virtual int revokeTeacherKeys();
};

} // namespace vclass
