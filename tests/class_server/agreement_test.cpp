// The store's progress and the checks' rules agree: a server restarted on a store judges a
// game's next message exactly as the server that stored the game would have.
#include "class/games/checks.h"
#include "tests/class/test_stores.h"

#include <gtest/gtest.h>

namespace vclass {
namespace {

const std::string game = "feedfacefeedfacefeedfacefeedface";

// A whole game: the track climbed with a slip, a contest lost, the track again, a contest
// won, the end; each event with its seq.
std::vector<Event> wholeGame() {
    std::vector<Event> events;
    std::uint32_t seq = 0;
    const auto add = [&](auto body) { events.push_back({game, ++seq, 1000 + seq, body}); };
    const auto answer = [&](bool right, int level, bool contest) {
        add(AnswerEvent{"Ohio", "Columbus", contest ? "THUNDERGRUMBLES" : "Evil Eye",
                        right ? "Columbus" : "Colombus", right, 800, level, contest});
    };
    add(StartEvent{"Ann", "quiz", ""});
    answer(true, 1, false);
    answer(false, 0, false);
    answer(false, 0, false);
    for (int round = 0; round < 2; ++round) {
        for (int level = 1; level <= 50; ++level)
            answer(true, level, false);
        for (int i = 0; i < (round == 0 ? 7 : 50); ++i)
            answer(true, 50, true);
        if (round == 0) answer(false, 50, true);
        add(ContestEvent{round == 1});
    }
    add(EndEvent{true});
    return events;
}

std::string describe(const GameProgress& p) {
    return "{seq " + std::to_string(p.lastSeq) + ", level " + std::to_string(p.level) +
           (p.inContest ? ", in contest " : ", ") + std::to_string(p.contestRight) +
           (p.ended ? ", ended}" : "}");
}

void agree(const std::string& where) {
    const auto store = Store::open(where);
    EXPECT_FALSE(store->progress(game));
    GameProgress judged = freshGame;
    for (const Event& event : wholeGame()) {
        const Judgement judgement = judge(judged, event);
        ASSERT_EQ(int(judgement.verdict), int(Verdict::Accept)) << judgement.reason;
        judged = judgement.next;
        store->append({event});
        const auto stored = store->progress(game);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(stored->lastSeq == judged.lastSeq && stored->level == judged.level &&
                    stored->inContest == judged.inContest &&
                    stored->contestRight == judged.contestRight && stored->ended == judged.ended)
            << "after seq " << event.seq << ": the store has " << describe(*stored)
            << ", the checks " << describe(judged);
    }
}

TEST(ProgressAgreement, Sqlite) {
    const std::string where = testing::freshSqliteStore();
    agree(where);
    testing::removeStore(where);
}

TEST(ProgressAgreement, Postgres) {
    const std::string where = testing::freshPostgresStore();
    if (where.empty()) {
        if (testing::toolsRequired()) FAIL() << "no PostgreSQL test cluster";
        GTEST_SKIP() << "no PostgreSQL test cluster";
    }
    agree(where);
}

} // namespace
} // namespace vclass
