// The class store, the same tests against SQLite and PostgreSQL: what is appended comes back
// exactly, resends are skipped, a batch is all or nothing, breaks, migrations and forget.
#include "class/store/connection.h"
#include "class/store/schema.h"
#include "class/store/store.h"
#include "tests/class/test_stores.h"

#include <gtest/gtest.h>

namespace vclass {
namespace {

// Base time in milliseconds; the tests place games and events relative to it.
const std::int64_t t0 = 1798246800000; // 2026-12-26 01:00:00 UTC

// The start takes sequence number 1, so a game's answers begin at 2.
Event startOf(const std::string& game, const std::string& pupil, std::int64_t at = t0) {
    return {game, 1, at, StartEvent{pupil, "quiz", "192.0.2.7"}};
}

// The duration carries the sequence number (seq 3 took 1503 ms), so a row read back can be matched
// to its event. The verdict follows from typed and capital; the level is whatever the test passes.
Event answerOf(const std::string& game, std::uint32_t seq, const std::string& state,
               const std::string& capital, const std::string& typed, int level,
               bool contest = false) {
    return {game, seq, t0 + seq * 1000,
            AnswerEvent{state, capital, "Yipping Yoda", typed, typed == capital, 1500 + seq, level,
                        contest}};
}

// A game id: 32 hex digits, distinct for each number.
std::string gameId(int n) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", n);
    return id;
}

// Runs each test once per backend, named by the parameter, on a fresh store that is removed
// afterwards.
class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        where_ =
            GetParam() == "sqlite" ? testing::freshSqliteStore() : testing::freshPostgresStore();
        // An empty location means that the backend is not available. That is a failure where the
        // tools are required and a skip elsewhere. Both macros return from SetUp, so the test body
        // does not run and store_ stays null, but TearDown still does.
        if (where_.empty()) {
            if (testing::toolsRequired())
                FAIL() << "no PostgreSQL test cluster (VELTRANO_PG_URL_FILE)";
            GTEST_SKIP() << "no PostgreSQL test cluster (VELTRANO_PG_URL_FILE)";
        }
        store_ = Store::open(where_);
    }
    void TearDown() override {
        // The store is closed before its data is removed, so no connection is still open on it.
        store_.reset();
        testing::removeStore(where_);
        if (!old_.empty()) testing::removeStore(old_);
    }
    // A plain database connection to the same store, for checking or changing tables without going
    // through Store.
    std::unique_ptr<Database> raw() {
        return GetParam() == "sqlite" ? openSqlite(where_) : openPostgres(where_);
    }
    // where_ is the store under test. old_ is set only by the migration test, which needs a second
    // one, and tells TearDown to remove that too.
    std::string where_, old_;
    std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, KeepsAGameAndItsTotals) {
    const std::string g = gameId(1);
    store_->append({startOf(g, "Ann"), answerOf(g, 2, "Wyoming", "Cheyenne", "Cheyenne", 1),
                    answerOf(g, 3, "South Dakota", "Pierre", "Pier", 0),
                    answerOf(g, 4, "Ohio", "Columbus", "Columbus", 1)});
    auto progress = store_->progress(g);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->lastSeq, 4u);
    // The levels ran 1, 0, 1; progress reports the one from the last answer.
    EXPECT_EQ(progress->level, 1);
    EXPECT_FALSE(progress->inContest);
    EXPECT_FALSE(progress->ended);
    EXPECT_FALSE(store_->progress(gameId(2)));

    store_->append({{g, 5, t0 + 9000, EndEvent{false}}});
    auto games = store_->games({});
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].pupil, "Ann");
    EXPECT_EQ(games[0].user, "quiz");
    EXPECT_EQ(games[0].from, "192.0.2.7");
    EXPECT_EQ(games[0].startedMs, t0);
    EXPECT_EQ(games[0].endedMs, t0 + 9000);
    // An EndEvent holding false reads back as a break, but unlike markBroken() it also sets
    // progress()->ended.
    EXPECT_EQ(games[0].end, Ending::Break);
    EXPECT_EQ(games[0].right, 2);
    EXPECT_EQ(games[0].wrong, 1);
    EXPECT_EQ(games[0].bestLevel, 1);
    EXPECT_TRUE(store_->progress(g)->ended);

    // Every row is joined into one string, so a single comparison covers the columns and shows a
    // swapped pair.
    std::vector<std::string> answers;
    store_->eachAnswer({}, [&](const AnswerRow& row) {
        answers.push_back(std::string(row.game) + "|" + std::string(row.pupil) + "|" +
                          std::to_string(row.startedMs) + "|" + std::string(row.state) + "|" +
                          std::string(row.capital) + "|" + std::string(row.opponent) + "|" +
                          std::string(row.answer) + "|" + std::to_string(row.right) + "|" +
                          std::to_string(row.tookMs) + "|" + std::to_string(row.level) + "|" +
                          std::to_string(row.contest));
    });
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1], g + "|Ann|" + std::to_string(t0) +
                              "|South Dakota|Pierre|Yipping Yoda|Pier|0|1503|0|0");
}

TEST_P(StoreTest, KeepsTheTeachersKeysUntilTheyExpireOrAreRevoked) {
    // The arguments are kind, key, expiry and the current time; a key without an expiry stays
    // until it is revoked.
    store_->addTeacherKey("link", "aa", 2000, 1000);
    store_->addTeacherKey("link", "bb", std::nullopt, 1000);
    store_->addTeacherKey("session", "cc", 5000, 1000);
    EXPECT_EQ(store_->teacherKeys("link", 1999), (std::vector<std::string>{"aa", "bb"}));
    // The expiry is exclusive: the key that ends at 2000 is still listed at 1999 and gone at 2000.
    EXPECT_EQ(store_->teacherKeys("link", 2000), (std::vector<std::string>{"bb"}));
    EXPECT_EQ(store_->teacherKeys("session", 1000), (std::vector<std::string>{"cc"}));
    store_->addTeacherKey("session", "dd", 9000, 6000); // and the expired ones go
    // Asking as of time 0 would list expired keys if they were still stored, so this shows that
    // adding at 6000 deleted "aa" and "cc", of either kind, and did not merely hide them.
    EXPECT_EQ(store_->teacherKeys("link", 0), (std::vector<std::string>{"bb"}));
    EXPECT_EQ(store_->teacherKeys("session", 0), (std::vector<std::string>{"dd"}));
    // Revoking covers both kinds and returns how many keys went: "bb" and "dd".
    EXPECT_EQ(store_->revokeTeacherKeys(), 2);
    EXPECT_TRUE(store_->teacherKeys("link", 0).empty());
    EXPECT_TRUE(store_->teacherKeys("session", 0).empty());
}

TEST_P(StoreTest, SkipsWhatIsStoredAlready) {
    const std::string g = gameId(1);
    const std::vector<Event> first = {startOf(g, "Ann"),
                                      answerOf(g, 2, "Ohio", "Columbus", "Columbus", 1)};
    store_->append(first);
    store_->append(first); // the game sent again after the server came back
    // A batch may mix old and new. Event 2 is skipped and event 3 stored, so the totals are one
    // right and one wrong with nothing counted twice.
    store_->append({answerOf(g, 2, "Ohio", "Columbus", "Columbus", 1),
                    answerOf(g, 3, "Ohio", "Columbus", "Cleveland", 0)});
    const auto games = store_->games({});
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].right, 1);
    EXPECT_EQ(games[0].wrong, 1);
    EXPECT_EQ(store_->progress(g)->lastSeq, 3u);
}

TEST_P(StoreTest, ABatchIsAllOrNothing) {
    const std::string g = gameId(1);
    store_->append({startOf(g, "Ann")});
    // Each batch opens with a valid answer and fails on its second event, so a partial write would
    // show as lastSeq 2. The NUL case passes an explicit length of 4, since a plain literal would
    // end at the NUL.
    const std::vector<std::vector<Event>> refused = {
        // the second game was never started
        {answerOf(g, 2, "Ohio", "Columbus", "Columbus", 1),
         answerOf(gameId(9), 2, "Ohio", "Columbus", "Columbus", 1)},
        // a NUL, which PostgreSQL cannot keep as text, and SQLite is not asked to
        {answerOf(g, 2, "Ohio", "Columbus", "Colum", 0),
         answerOf(g, 3, "Ohio", "Columbus", std::string("Co\0l", 4), 0)},
        // bytes that are not UTF-8
        {answerOf(g, 2, "Ohio", "Columbus", "Colum", 0), startOf(gameId(3), "\xff\xfe")},
    };
    for (const auto& batch : refused) {
        EXPECT_THROW(store_->append(batch), StoreError);
        EXPECT_EQ(store_->progress(g)->lastSeq, 1u);
        EXPECT_EQ(store_->games({}).size(), 1u);
    }
    // The answers are counted as well, because progress and games alone would not show an answer
    // row left behind by a refused batch.
    int answers = 0;
    store_->eachAnswer({}, [&](const AnswerRow&) { ++answers; });
    EXPECT_EQ(answers, 0);
    store_->append({answerOf(g, 2, "Ohio", "Columbus", "Columbus", 1)}); // still usable
    EXPECT_EQ(store_->progress(g)->lastSeq, 2u);
}

TEST_P(StoreTest, ABreakLastsUntilTheGameComesBack) {
    const std::string g = gameId(1);
    store_->append({startOf(g, "Ann"), answerOf(g, 2, "Ohio", "Columbus", "Columbus", 1)});
    EXPECT_EQ(store_->playing().size(), 1u);
    // A broken connection gives the game an end time and takes it out of playing(), but
    // progress()->ended stays false, so the pupil may resume.
    store_->markBroken(g, t0 + 5000);
    auto game = store_->games({})[0];
    EXPECT_EQ(game.end, Ending::Break);
    EXPECT_EQ(game.endedMs, t0 + 5000);
    EXPECT_FALSE(store_->progress(g)->ended);
    EXPECT_TRUE(store_->playing().empty());

    // The next new event clears the break: the game is playing again and has no end time.
    store_->append({answerOf(g, 3, "Iowa", "Des Moines", "Des Moines", 2)});
    game = store_->games({})[0];
    EXPECT_EQ(game.end, Ending::Playing);
    EXPECT_FALSE(game.endedMs);

    store_->append({{g, 4, t0 + 7000, EndEvent{false}}});
    store_->markBroken(g, t0 + 9000); // the connection closing after the end changes nothing
    game = store_->games({})[0];
    EXPECT_EQ(game.end, Ending::Break);
    EXPECT_EQ(game.endedMs, t0 + 7000);
    // Sequence 5 is new and therefore refused after the end, while the resend of 3 below is
    // recognised as stored and passes without an error or a second count.
    EXPECT_THROW(store_->append({answerOf(g, 5, "Iowa", "Des Moines", "Des Moines", 3)}),
                 StoreError); // nothing comes after the end
    store_->append({answerOf(g, 3, "Iowa", "Des Moines", "Des Moines", 2)}); // a resend: skipped
    EXPECT_EQ(store_->games({})[0].right, 2);
}

TEST_P(StoreTest, FollowsAContest) {
    const std::string g = gameId(1);
    std::vector<Event> events = {startOf(g, "Ann")};
    std::uint32_t seq = 1;
    // The answers take sequence numbers 2 to 51. Reaching level 50 is what puts the game into a
    // contest; no separate event starts it.
    for (int level = 1; level <= 50; ++level)
        events.push_back(answerOf(g, ++seq, "Ohio", "Columbus", "Columbus", level));
    store_->append(events);
    auto progress = *store_->progress(g);
    EXPECT_EQ(progress.level, 50);
    EXPECT_TRUE(progress.inContest);
    EXPECT_EQ(progress.contestRight, 0);

    // Elements of a braced list are evaluated from left to right, so the two increments reliably
    // give 52 and 53. In a contest, right answers raise contestRight while the level stays at 50.
    store_->append({answerOf(g, ++seq, "Ohio", "Columbus", "Columbus", 50, true),
                    answerOf(g, ++seq, "Ohio", "Columbus", "Columbus", 50, true)});
    progress = *store_->progress(g);
    EXPECT_TRUE(progress.inContest);
    EXPECT_EQ(progress.contestRight, 2);

    // A wrong answer drops the level to 0 at once, but the contest stays open until its
    // ContestEvent arrives.
    store_->append({answerOf(g, ++seq, "Ohio", "Columbus", "Akron", 50, true)});
    progress = *store_->progress(g);
    EXPECT_TRUE(progress.inContest); // lost: only its contest message may follow
    EXPECT_EQ(progress.level, 0);

    store_->append({{g, ++seq, t0 + 90000, ContestEvent{false}}});
    progress = *store_->progress(g);
    EXPECT_FALSE(progress.inContest);
    EXPECT_EQ(progress.level, 0);
    const auto game = store_->games({})[0];
    EXPECT_EQ(game.contestsLost, 1);
    EXPECT_EQ(game.contestsWon, 0);
    // The best level outlives the fall to 0. Contest answers count in the totals too: 50 + 2 right
    // and 1 wrong.
    EXPECT_EQ(game.bestLevel, 50);
    EXPECT_EQ(game.right, 52);
    EXPECT_EQ(game.wrong, 1);
}

TEST_P(StoreTest, KeepsWhatWasTypedByteForByte) {
    // Texts that would change if they were pasted into SQL, used as a format or cleaned of control
    // characters on the way in or out.
    const std::vector<std::string> typed = {
        "Robert'); DROP TABLE games;--",
        "=HYPERLINK(\"http://x\",\"y\")",
        "\x1b[2J\x1b]0;owned\x07\r\n\t",
        "\xe2\x98\xba\xe2\x99\xa5\xc3\x87\xc3\xa9\xe2\x96\x91\xce\xa3", // code page 437 glyphs
        "%s%n\\x41 $1 ?1",
        "",
    };
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::string g = gameId(static_cast<int>(i) + 1);
        // The same text serves as pupil and as answer, so both columns are tested. Starts lie one
        // millisecond apart, which lets the games be compared with the list by index.
        store_->append({startOf(g, typed[i], t0 + static_cast<std::int64_t>(i)),
                        answerOf(g, 2, "Ohio", "Columbus", typed[i], 0)});
    }
    const auto games = store_->games({});
    ASSERT_EQ(games.size(), typed.size());
    std::vector<std::string> answers;
    store_->eachAnswer({}, [&](const AnswerRow& row) { answers.emplace_back(row.answer); });
    for (std::size_t i = 0; i < typed.size(); ++i) {
        EXPECT_EQ(games[i].pupil, typed[i]);
        EXPECT_EQ(answers.at(i), typed[i]);
        // The text also has to work as a filter value and match its own game alone, with no
        // placeholder or quote in it taking effect.
        GameFilter one;
        one.pupil = typed[i];
        EXPECT_EQ(store_->countGames(one), 1) << i;
    }
}

// Three games on three successive days, two by Ann and one by Bob, with totals small enough to add
// up by hand.
TEST_P(StoreTest, SumsPupilsAndMisses) {
    store_->append({startOf(gameId(1), "Ann", t0),
                    answerOf(gameId(1), 2, "South Dakota", "Pierre", "Pier", 0),
                    answerOf(gameId(1), 3, "South Dakota", "Pierre", "Pier", 0),
                    answerOf(gameId(1), 4, "Ohio", "Columbus", "Columbus", 1)});
    store_->append({startOf(gameId(2), "Bob", t0 + 86400000),
                    answerOf(gameId(2), 2, "South Dakota", "Pierre", "Pierr", 0),
                    answerOf(gameId(2), 3, "South Dakota", "Pierre", "Pier", 0),
                    answerOf(gameId(2), 4, "Ohio", "Columbus", "Cleveland", 0)});
    store_->append({startOf(gameId(3), "Ann", t0 + 2 * 86400000),
                    answerOf(gameId(3), 2, "Iowa", "Des Moines", "Des Moines", 1),
                    answerOf(gameId(3), 3, "Iowa", "Des Moines", "Des Moines", 2),
                    answerOf(gameId(3), 4, "Iowa", "Des Moines", "Des Moines", 3)});

    const auto pupils = store_->pupils({});
    ASSERT_EQ(pupils.size(), 2u);
    // Ann's figures span both her games: 1 + 3 right, 2 + 0 wrong, and the best level 3 from the
    // second.
    EXPECT_EQ(pupils[0].pupil, "Ann");
    EXPECT_EQ(pupils[0].games, 2);
    EXPECT_EQ(pupils[0].bestLevel, 3);
    EXPECT_EQ(pupils[0].right, 4);
    EXPECT_EQ(pupils[0].wrong, 2);
    EXPECT_EQ(pupils[1].pupil, "Bob");

    // The limits are the number of capitals and the number of wrong answers listed for each.
    // Pierre leads with 4 misses, two from each pupil; Des Moines was never missed and is absent.
    const auto misses = store_->misses({}, 10, 3);
    ASSERT_EQ(misses.size(), 2u);
    EXPECT_EQ(misses[0].capital, "Pierre");
    EXPECT_EQ(misses[0].misses, 4);
    const std::vector<std::pair<std::string, int>> pierre = {{"Pier", 3}, {"Pierr", 1}};
    EXPECT_EQ(misses[0].answers, pierre);
    EXPECT_EQ(misses[1].state, "Ohio");
    EXPECT_EQ(store_->misses({}, 1, 1)[0].answers.size(), 1u);

    GameFilter bobs;
    bobs.pupil = "Bob";
    // Bob typed "Pierr" and "Pier" once each, in that order, yet "Pier" is expected first: a tie
    // does not follow the order of typing.
    EXPECT_EQ(store_->misses(bobs, 10, 3)[0].answers[0], (std::pair<std::string, int>{"Pier", 1}));
    GameFilter secondDay;
    // The range includes its start and excludes its end. Bob's game begins exactly on the first
    // bound and counts; Ann's second begins exactly on the other and does not.
    secondDay.started = {t0 + 86400000, t0 + 2 * 86400000};
    ASSERT_EQ(store_->games(secondDay).size(), 1u);
    EXPECT_EQ(store_->games(secondDay)[0].pupil, "Bob");
    int answers = 0;
    // The answers are chosen by when their game started and not by their own time: Bob's are
    // stamped only seconds after t0, outside the range, and all three still count.
    store_->eachAnswer(secondDay, [&](const AnswerRow&) { ++answers; });
    EXPECT_EQ(answers, 3);
}

TEST_P(StoreTest, ForgetsTheGamesChosen) {
    // Odd games are Ann's and even ones Bob's, a day apart, each with one answer and one contest,
    // so every table has something to delete.
    for (int i = 1; i <= 4; ++i)
        store_->append({startOf(gameId(i), i % 2 ? "Ann" : "Bob", t0 + i * 86400000LL),
                        answerOf(gameId(i), 2, "Ohio", "Columbus", "Cleveland", 0),
                        {gameId(i), 3, t0, ContestEvent{false}}});
    GameFilter anns;
    anns.pupil = "Ann";
    EXPECT_EQ(store_->countGames(anns), 2);
    GameFilter early;
    // The upper bound is exclusive, so game 3, which starts exactly on it, is left out and games 1
    // and 2 remain.
    early.started.untilMs = t0 + 3 * 86400000LL;
    EXPECT_EQ(store_->countGames(early), 2);

    EXPECT_EQ(store_->forget(anns), 2);
    EXPECT_EQ(store_->countGames({}), 2);
    EXPECT_FALSE(store_->progress(gameId(1)));
    // The filter matched two games before, but game 1 went with Ann's, so one is left to delete
    // and to be counted.
    EXPECT_EQ(store_->forget(early), 1); // game 2, Bob's first
    const auto left = store_->games({});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].game, gameId(4));
    int answers = 0;
    store_->eachAnswer({}, [&](const AnswerRow&) { ++answers; });
    EXPECT_EQ(answers, 1);
    // Nothing of the forgotten games is left behind their rows.
    std::int64_t contests = -1;
    // Counts the table directly: each of the four games stored one contest, so one row may remain.
    raw()->run("SELECT COUNT(*) FROM contests", {},
               [&](const Row& row) { contests = row.integer(0); });
    EXPECT_EQ(contests, 1);
}

TEST_P(StoreTest, AReaderWakesWhenAWriterCommits) {
    auto reader = Store::open(where_);
    // This call has to come before the append, since a commit made before the reader listens would
    // not wake it. The zero timeout makes it return at once.
    EXPECT_FALSE(reader->waitForChange(0)); // starts listening
    store_->append({startOf(gameId(1), "Ann")});
    // The 30 seconds are only an upper limit; the call should return as soon as the other store's
    // commit is noticed.
    EXPECT_TRUE(reader->waitForChange(30000));
    EXPECT_EQ(reader->playing().size(), 1u);
}

TEST_P(StoreTest, MigratesAStoreOfVersionOne) {
    store_.reset();
    // The location is also kept in old_, so TearDown removes this second store even when an
    // assertion ends the test early.
    const std::string old = old_ =
        GetParam() == "sqlite" ? testing::freshSqliteStore() : testing::freshPostgresStore();
    {
        // The block closes this connection before Store::open() migrates the same store.
        auto db = GetParam() == "sqlite" ? openSqlite(old) : openPostgres(old);
        // Builds a version 1 store by hand: the version row first, then only the first schema
        // step.
        db->script("CREATE TABLE schema_version (version INTEGER NOT NULL);"
                   "INSERT INTO schema_version VALUES (1);");
        db->script(schemaSteps()[0]);
        // The games row is written without totals. The 2 right, 1 wrong and best level 1 expected
        // below must therefore be worked out from the three answers by the migration.
        db->script("INSERT INTO games (id, pupil, user_name, origin, started_ms, last_seq, level)"
                   " VALUES ('" +
                   gameId(1) +
                   "', 'Ann', 'quiz', '', 1, 4, 1);"
                   "INSERT INTO answers VALUES ('" +
                   gameId(1) +
                   "', 2, 2, 'Ohio', 'Columbus', 'Yipping Yoda', 'Columbus', 1, 900, 1, 0);"
                   "INSERT INTO answers VALUES ('" +
                   gameId(1) +
                   "', 3, 3, 'Ohio', 'Columbus', 'Yipping Yoda', 'Akron', 0, 900, 0, 0);"
                   "INSERT INTO answers VALUES ('" +
                   gameId(1) +
                   "', 4, 4, 'Ohio', 'Columbus', 'Yipping Yoda', 'Columbus', 1, 900, 1, 0);");
    }
    auto store = Store::open(old);
    const auto games = store->games({});
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].right, 2);
    EXPECT_EQ(games[0].wrong, 1);
    EXPECT_EQ(games[0].bestLevel, 1);
    std::int64_t version = 0;
    auto db = GetParam() == "sqlite" ? openSqlite(old) : openPostgres(old);
    db->run("SELECT version FROM schema_version", {},
            [&](const Row& row) { version = row.integer(0); });
    // Opening has to bring the store up to the current version, however many steps lie between.
    EXPECT_EQ(version, schemaVersion());
    // The migrated game continues after its last_seq of 4, and its totals must keep moving: the
    // best level rises from 1 to 2.
    store->append({answerOf(gameId(1), 5, "Ohio", "Columbus", "Columbus", 2)});
    EXPECT_EQ(store->games({})[0].bestLevel, 2);
}

TEST_P(StoreTest, RefusesAStoreFromANewerProgram) {
    // Closes the fixture's store first; the version is then raised through a separate connection,
    // and opening again must refuse it.
    store_.reset();
    raw()->script("UPDATE schema_version SET version = 99");
    try {
        Store::open(where_);
        FAIL() << "a store of version 99 was opened";
    } catch (const StoreError& error) {
        // The message must name the version found, so that the reader learns why the store was
        // refused. On a mismatch the full text is printed.
        EXPECT_NE(
            std::string(error.what()).find("schema version 99, newer than this veltrano-class"),
            std::string::npos)
            << error.what();
    }
}

// The parameter doubles as the test name's suffix, so it must consist of letters, digits or
// underscores. The fixture compares it with "sqlite" and takes any other value as PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace vclass
