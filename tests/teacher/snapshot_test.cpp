// The teacher's page's JSON: today's games only, playing apart from finished, each state's
// right and wrong answers, each pupil's slips counted, and a name kept exactly.
#include "class/teacher/pages.h"
#include "class/teacher/snapshot.h"
#include "tests/class/test_stores.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vclass {
namespace {

const std::int64_t day = 86400000;
const std::int64_t t0 = 1798246800000; // 2026-12-26 01:00:00 UTC

Event answer(const std::string& game, std::uint32_t seq, std::int64_t at, const char* state,
             const char* capital, const char* typed, int level) {
    return {game, seq, at,
            AnswerEvent{state, capital, "Evil Eye", typed, std::string(typed) == capital, 900,
                        level, false}};
}

TEST(TeacherSnapshot, ShowsTodaysClass) {
    const std::string where = testing::freshSqliteStore();
    auto store = Store::open(where);
    const std::string old(32, 'a'), done(32, 'b'), live(32, 'c');
    store->append({{old, 1, t0 - day, StartEvent{"Yesterday", "u", ""}},
                   answer(old, 2, t0 - day + 5000, "Ohio", "Columbus", "Dayton", 0),
                   {done, 1, t0, StartEvent{"Ann", "u", "ssh"}},
                   answer(done, 2, t0 + 5000, "Ohio", "Columbus", "Columbus", 1),
                   answer(done, 3, t0 + 9000, "Ohio", "Columbus", "Cleveland", 0),
                   answer(done, 4, t0 + 13000, "Ohio", "Columbus", "Cleveland", 0),
                   {done, 5, t0 + 14000, EndEvent{false}},
                   {live, 1, t0 + 1000, StartEvent{"B\xc3\xb6 \"</script>", "u", "web"}},
                   answer(live, 2, t0 + 6000, "Iowa", "Des Moines", "Des Moines", 1)});
    const auto snapshot = nlohmann::json::parse(classSnapshot(*store, t0 - 1000, t0 + 20000));

    ASSERT_EQ(snapshot["playing"].size(), 1u);
    EXPECT_EQ(snapshot["playing"][0]["pupil"], "B\xc3\xb6 \"</script>");
    EXPECT_EQ(snapshot["playing"][0]["level"], 1);
    ASSERT_EQ(snapshot["finished"].size(), 1u);
    EXPECT_EQ(snapshot["finished"][0]["pupil"], "Ann");
    EXPECT_EQ(snapshot["finished"][0]["end"], "break");
    EXPECT_EQ(snapshot["finished"][0]["wrong"], 2);

    ASSERT_EQ(snapshot["states"].size(), 50u);
    for (const auto& state : snapshot["states"]) {
        const int right = state["state"] == "Ohio" || state["state"] == "Iowa" ? 1 : 0;
        const int wrong = state["state"] == "Ohio" ? 2 : 0;
        EXPECT_EQ(state["right"], right) << state["state"];
        EXPECT_EQ(state["wrong"], wrong) << state["state"];
    }
    ASSERT_EQ(snapshot["missed"].size(), 1u); // yesterday's Dayton is not today's
    EXPECT_EQ(snapshot["missed"][0]["pupil"], "Ann");
    EXPECT_EQ(snapshot["missed"][0]["capital"], "Columbus");
    EXPECT_EQ(snapshot["missed"][0]["typed"], "Cleveland");
    EXPECT_EQ(snapshot["missed"][0]["times"], 2);
    testing::removeStore(where);
}

TEST(TeacherSnapshot, TodayStartsAtLocalMidnight) {
    const std::int64_t midnight = startOfToday(t0);
    EXPECT_LE(midnight, t0);
    EXPECT_GT(midnight, t0 - day);
    EXPECT_EQ(startOfToday(midnight), midnight);
    EXPECT_EQ(startOfToday(midnight + day - 1), midnight);
}

} // namespace
} // namespace vclass
