// The message checks on one table: each row a game's standing, a packet, and the verdict.
#include "class/games/checks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vclass {
namespace {

using nlohmann::json;

// Sends packets through parseMessage and then judge, and compares the verdict, a part of the
// reason and the next GameProgress with what a row expects. The builders make valid packets as
// JSON text, and with() changes one field, so that a row can differ from a good message in a
// single point. The progress makers give the standing a row starts from. After the table come a
// test of the parsed fields, a whole game in which each judgement's next standing is handed to the
// following call, and a test of paceFault on times.
const std::string gameId = "0123456789abcdef0123456789abcdef";

// The fields that start, answer, contest and end packets share; the caller adds those of its own
// type before dumping. seq is a signed int so that a row can also ask for a bad number, as
// start(0) does.
json base(const char* type, int seq) {
    return {{"v", 1}, {"type", type}, {"game", gameId}, {"seq", seq}, {"at", 1798246800123}};
}

std::string start(int seq = 1) {
    json m = base("start", seq);
    m["name"] = "Ann";
    m["from"] = "";
    return m.dump();
}

// The typed text and the right flag are separate arguments, so a row can make them disagree:
// answer(2, "Wyoming", "Cheyenne", false, 0) sends the true capital marked as wrong. With contest
// set, the opponent argument is ignored and THUNDERGRUMBLES is sent; the row that tries this name
// outside a contest passes it as the opponent and leaves contest false.
std::string answer(int seq, const char* state, const char* typed, bool right, int level,
                   bool contest = false, const char* opponent = "Yipping Yoda") {
    json m = base("answer", seq);
    m.update({{"state", state},
              {"opponent", contest ? "THUNDERGRUMBLES" : opponent},
              {"answer", typed},
              {"right", right},
              {"ms", 4210},
              {"level", level},
              {"contest", contest}});
    return m.dump();
}

// A right answer at a level and a wrong one, for rows where the state does not matter.
std::string right(int seq, int level) {
    // The level is the one reached after the answer, not before it: from at(1, 0) an acceptable
    // right answer carries level 1.
    return answer(seq, "Wyoming", "Cheyenne", true, level);
}
// Here too the level is the one after the answer: 3 when the standing was 4, and still 0 when it
// was 0.
std::string wrong(int seq, int level) {
    return answer(seq, "Wyoming", "Cheyene", false, level);
}
// Right or wrong, a contest answer carries level 50, although a wrong one leaves the stored level
// at 0. The row for another level changes the field through with().
std::string contestAnswer(int seq, bool isRight) {
    return answer(seq, "South Dakota", isRight ? "Pierre" : "Pier", isRight, 50, true);
}

std::string contest(int seq, bool won) {
    json m = base("contest", seq);
    m["won"] = won;
    return m.dump();
}

std::string end(int seq, const char* how) {
    json m = base("end", seq);
    m["how"] = how;
    return m.dump();
}

// A packet with one field changed (or removed, for null).
std::string with(const std::string& packet, const char* name, const json& value) {
    // The packet must be valid JSON, since parse throws otherwise, and for the table that would
    // happen while the program starts. Because null means removal, this helper cannot send a field
    // that is present but null.
    json m = json::parse(packet);
    if (value.is_null())
        m.erase(name);
    else
        m[name] = value;
    return m.dump();
}

// lastSeq, level, inContest, contestRight, ended
constexpr GameProgress fresh = freshGame;
// An ordinary standing outside a contest; at(1, 0) is a game that has had its start and nothing
// else.
constexpr GameProgress at(std::uint32_t seq, int level) {
    return {seq, level, false, 0, false};
}
// The level is fixed at 50 because reaching it is what opens the contest; right counts the contest
// answers given correctly so far.
constexpr GameProgress inContest(std::uint32_t seq, int right) {
    return {seq, 50, true, right, false};
}
// The standing between the wrong contest answer and the contest message that reports the loss. The
// level has already dropped to 0, but inContest and the count stay as they were, so only the level
// sets it apart from inContest(seq, right).
constexpr GameProgress contestLost(std::uint32_t seq, int right) {
    return {seq, 0, true, right, false};
}
// After the contest message that reports the win. Level 50 with inContest false marks it, because
// a climb to 50 turns inContest on; from here another answer is rejected and an end with "won" is
// accepted.
constexpr GameProgress contestWon(std::uint32_t seq) {
    return {seq, 50, false, 0, false};
}
// The level 3 is arbitrary: the rows that start here turn on the ended flag and on seq.
constexpr GameProgress ended(std::uint32_t seq) {
    return {seq, 3, false, 0, true};
}

// One row of the table. reason is searched for inside the actual reason, so the default "" matches
// whatever comes back. after is compared only when the verdict is Accept, which is why rejected
// and resent rows leave it out.
struct Case {
    const char* what;
    GameProgress before;
    std::string packet;
    Verdict verdict;
    const char* reason = ""; // a part of the rejection's reason
    GameProgress after{};    // for an accepted event
};

// The rows are built while the program starts, so gameId, which the builders read, must stay
// defined above them in this file. The row of exactly 2048 bytes pads a start with spaces, which
// JSON allows after the value, so only the size is in question. The contest rows follow one count:
// the answer with seq 61 reaches level 50, fifty right ones bring seq to 111, and the contest
// message is 112.
const Case cases[] = {
    // The packet itself.
    {"over the size", fresh, std::string(2049, ' '), Verdict::Reject, "over 2048 bytes"},
    {"the size exactly", fresh, start() + std::string(2048 - start().size(), ' '), Verdict::Accept,
     "", at(1, 0)},
    {"not JSON", fresh, "{\"v\":1,", Verdict::Reject, "not JSON"},
    {"invalid UTF-8", fresh, std::string(start()).replace(start().find("Ann"), 3, "\xff"),
     Verdict::Reject, "not JSON"},
    {"not an object", fresh, "[1,2]", Verdict::Reject, "not a JSON object"},
    {"another version", fresh, with(start(), "v", 2), Verdict::Reject, "version"},
    {"no type", fresh, with(start(), "type", nullptr), Verdict::Reject, "\"type\""},
    {"unknown type", fresh, with(start(), "type", "score"), Verdict::Reject, "unknown type"},
    {"game id in capitals", fresh, with(start(), "game", "0123456789ABCDEF0123456789ABCDEF"),
     Verdict::Reject, "32 lowercase hex"},
    {"game id too short", fresh, with(start(), "game", gameId.substr(1)), Verdict::Reject, "32"},
    {"seq 0", fresh, start(0), Verdict::Reject, "\"seq\""},
    {"seq a fraction", fresh, with(start(), "seq", 1.5), Verdict::Reject, "\"seq\""},
    {"seq a string", fresh, with(start(), "seq", "1"), Verdict::Reject, "\"seq\""},
    {"seq past 32 bits", at(5, 1), with(right(6, 2), "seq", 4294967296), Verdict::Reject,
     "\"seq\""},
    {"time before the epoch", fresh, with(start(), "at", -1), Verdict::Reject, "\"at\""},
    {"name not a string", fresh, with(start(), "name", 7), Verdict::Reject, "\"name\""},
    {"no from", fresh, with(start(), "from", nullptr), Verdict::Reject, "\"from\""},
    {"unknown state", at(1, 0), answer(2, "Atlantis", "Poseidonia", false, 0), Verdict::Reject,
     "unknown state \"Atlantis\""},
    {"a state misspelt", at(1, 0), answer(2, "Virgina", "Richmond", true, 1), Verdict::Reject,
     "unknown state"},
    {"unknown opponent", at(1, 0), answer(2, "Ohio", "Columbus", true, 1, false, "Bob"),
     Verdict::Reject, "unknown opponent"},
    {"THUNDERGRUMBLES outside a contest", at(1, 0),
     answer(2, "Ohio", "Columbus", true, 1, false, "THUNDERGRUMBLES"), Verdict::Reject,
     "unknown opponent"},
    {"right not a bool", at(1, 0), with(right(2, 1), "right", "true"), Verdict::Reject,
     "\"right\""},
    {"no ms", at(1, 0), with(right(2, 1), "ms", nullptr), Verdict::Reject, "\"ms\""},
    {"negative ms", at(1, 0), with(right(2, 1), "ms", -5), Verdict::Reject, "\"ms\""},
    {"level over 50", at(1, 0), with(right(2, 1), "level", 51), Verdict::Reject, "\"level\""},
    {"end neither won nor break", at(4, 2), end(5, "lost"), Verdict::Reject, "\"how\""},
    {"contest without won", inContest(9, 50), with(contest(10, true), "won", nullptr),
     Verdict::Reject, "\"won\""},

    // The order of a game's messages.
    {"start", fresh, start(), Verdict::Accept, "", at(1, 0)},
    {"an answer before the start", fresh, right(1, 1), Verdict::Reject, "not a start"},
    {"a second start", at(3, 2), start(4), Verdict::Reject, "not seq 1"},
    {"a seq that skips", at(3, 2), right(5, 3), Verdict::Reject, "seq 5 skips ahead of 3"},
    {"a message of a game not seen", fresh, right(7, 3), Verdict::Reject, "skips ahead of 0"},
    {"a resend", at(5, 3), right(4, 3), Verdict::Resend},
    {"a resend of the start", at(5, 3), start(), Verdict::Resend},
    {"after the end", ended(9), right(10, 4), Verdict::Reject, "after the game's end"},
    {"a resend after the end", ended(9), end(9, "break"), Verdict::Resend},

    // Verdicts and levels.
    {"right moves one up", at(1, 0), right(2, 1), Verdict::Accept, "", at(2, 1)},
    {"wrong moves one down", at(6, 4), wrong(7, 3), Verdict::Accept, "", at(7, 3)},
    {"wrong at the start stays there", at(1, 0), wrong(2, 0), Verdict::Accept, "", at(2, 0)},
    {"wrong cannot go below 0", at(1, 0), wrong(2, -1), Verdict::Reject, "\"level\""},
    {"a level that jumps", at(6, 4), right(7, 9), Verdict::Reject,
     "level 9 does not follow from level 4"},
    {"a wrong answer that climbs", at(6, 4), wrong(7, 5), Verdict::Reject, "does not follow"},
    {"right called wrong", at(1, 0), answer(2, "Wyoming", "Cheyenne", false, 0), Verdict::Reject,
     "does not match"},
    {"wrong called right", at(1, 0), answer(2, "Minnesota", "St Paul", true, 1), Verdict::Reject,
     "does not match"},
    {"capital letters count", at(1, 0), answer(2, "Texas", "austin", true, 1), Verdict::Reject,
     "does not match"},
    {"hostile answer judged wrong", at(1, 0),
     answer(2, "Ohio", "Robert'); DROP TABLE games;--", false, 0), Verdict::Accept, "", at(2, 0)},

    // The contest.
    {"level 50 starts the contest", at(60, 49), right(61, 50), Verdict::Accept, "",
     inContest(61, 0)},
    {"a contest answer right", inContest(61, 0), contestAnswer(62, true), Verdict::Accept, "",
     inContest(62, 1)},
    {"a contest answer wrong loses it", inContest(70, 8), contestAnswer(71, false), Verdict::Accept,
     "", contestLost(71, 8)},
    {"a contest answer not at 50", inContest(61, 0), with(contestAnswer(62, true), "level", 49),
     Verdict::Reject, "not at level 50"},
    {"an ordinary answer in the contest", inContest(61, 3), right(62, 50), Verdict::Reject,
     "outside the contest while it is on"},
    {"a contest answer before the goal", at(20, 12), contestAnswer(21, true), Verdict::Reject,
     "outside a contest"},
    {"an answer after the contest is lost", contestLost(71, 8), contestAnswer(72, true),
     Verdict::Reject, "after the contest was decided"},
    {"a 51st contest answer", inContest(111, 50), contestAnswer(112, true), Verdict::Reject,
     "after the contest was decided"},
    {"the contest lost", contestLost(71, 8), contest(72, false), Verdict::Accept, "", at(72, 0)},
    {"the contest lost reported won", contestLost(71, 8), contest(72, true), Verdict::Reject,
     "reported won"},
    {"the contest won", inContest(111, 50), contest(112, true), Verdict::Accept, "",
     contestWon(112)},
    {"fifty right reported lost", inContest(111, 50), contest(112, false), Verdict::Reject,
     "reported lost"},
    {"a contest decided halfway", inContest(80, 19), contest(81, true), Verdict::Reject,
     "before its last answer"},
    {"a contest decided outside one", at(9, 3), contest(10, false), Verdict::Reject,
     "outside a contest"},
    {"an answer after the contest won", contestWon(112), right(113, 50), Verdict::Reject,
     "after the contest was won"},
    {"won after the contest won",
     contestWon(112),
     end(113, "won"),
     Verdict::Accept,
     "",
     {113, 50, false, 0, true}},
    {"won without a contest", at(30, 20), end(31, "won"), Verdict::Reject, "without its contest"},
    {"won in the contest", inContest(111, 50), end(112, "won"), Verdict::Reject,
     "without its contest"},
    {"a break", at(30, 20), end(31, "break"), Verdict::Accept, "", {31, 20, false, 0, true}},
    {"a break in the contest",
     inContest(70, 8),
     end(71, "break"),
     Verdict::Accept,
     "",
     {71, 50, true, 8, true}},
};

// Compares field by field, so a field added to GameProgress has to be added here as well, or the
// tests will not see it differ.
bool same(const GameProgress& a, const GameProgress& b) {
    return a.lastSeq == b.lastSeq && a.level == b.level && a.inContest == b.inContest &&
           a.contestRight == b.contestRight && a.ended == b.ended;
}

// Spells a standing out for failure messages: inContest(70, 8) gives "{seq 70, level 50, in
// contest 8}". Outside a contest the count still appears, as a bare number.
std::string describe(const GameProgress& p) {
    return "{seq " + std::to_string(p.lastSeq) + ", level " + std::to_string(p.level) +
           (p.inContest ? ", in contest " : ", ") + std::to_string(p.contestRight) +
           (p.ended ? ", ended}" : "}");
}

TEST(MessageChecks, TableOfCases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseMessage(c.packet);
        // A packet that does not parse counts as rejected, with the parser's reason. That lets
        // rows refused by parseMessage and rows refused by judge share one table.
        Verdict verdict = Verdict::Reject;
        std::string reason = parsed.reason;
        GameProgress after{};
        if (parsed.message) {
            // A parsed message can also be a Hello, which is no event to judge. The rows hold
            // events only, and the ASSERT ends the whole test, not just the row, if one of them is
            // read as something else.
            const auto* event = std::get_if<Event>(&*parsed.message);
            ASSERT_NE(event, nullptr);
            const Judgement judgement = judge(c.before, *event);
            verdict = judgement.verdict;
            reason = judgement.reason;
            after = judgement.next;
        }
        // The verdicts are compared as ints so that a mismatch prints as two numbers, with the
        // reason beside them.
        EXPECT_EQ(int(verdict), int(c.verdict)) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        if (c.verdict == Verdict::Accept) {
            EXPECT_TRUE(same(after, c.after)) << describe(after) << " not " << describe(c.after);
        }
    }
}

TEST(MessageChecks, ReadsEveryFieldExactly) {
    // Text that is easily damaged on the way: quotes, a control byte, a tab and two characters
    // beyond ASCII. dump() escapes what JSON requires, and the parser has to give back the very
    // same bytes.
    const std::string typed = "=HYPERLINK(\"http://x\",\"y\")\x01\t\xc3\x84\xe2\x96\x91";
    const Parsed parsed =
        parseMessage(answer(3, "South Dakota", typed.c_str(), false, 2, false, "Evil Eye"));
    ASSERT_TRUE(parsed.message) << parsed.reason;
    const Event& event = std::get<Event>(*parsed.message);
    const auto& a = std::get<AnswerEvent>(event.body);
    EXPECT_EQ(event.game, gameId);
    EXPECT_EQ(event.seq, 3u);
    EXPECT_EQ(event.atMs, 1798246800123);
    EXPECT_EQ(a.state, "South Dakota");
    // The packet has no field for the capital, so this value must have been found from the state.
    EXPECT_EQ(a.capital, "Pierre");
    EXPECT_EQ(a.opponent, "Evil Eye");
    EXPECT_EQ(a.answer, typed);
    EXPECT_FALSE(a.right);
    EXPECT_EQ(a.tookMs, 4210);
    EXPECT_EQ(a.level, 2);
    EXPECT_FALSE(a.contest);

    // A hello is built by hand because base() would add seq and at, which it does not need. It
    // comes back as the Hello alternative of the message, not as an Event.
    const Parsed hello = parseMessage(R"({"v":1,"type":"hello","game":")" + gameId + "\"}");
    ASSERT_TRUE(hello.message) << hello.reason;
    EXPECT_EQ(std::get<Hello>(*hello.message).game, gameId);

    // The quote and the DEL byte at the end are kept as typed; the parser neither refuses nor
    // escapes them.
    const Parsed name = parseMessage(with(start(), "name", "Robert'); DROP TABLE games;--\x7f"));
    ASSERT_TRUE(name.message) << name.reason;
    const auto& s = std::get<StartEvent>(std::get<Event>(*name.message).body);
    EXPECT_EQ(s.pupil, "Robert'); DROP TABLE games;--\x7f");
    EXPECT_EQ(s.user, ""); // the kernel's, never the message's
}

// Every one of the fifty states, through the whole game: a full track, a contest lost, a
// second climb and a contest won, all accepted, ending where the rules say.
TEST(MessageChecks, AWholeGameWithBothContests) {
    // The standing so far. Each accepted packet replaces it with the judgement's next, so a
    // mistake early in the game shows in the packets after it.
    GameProgress p = freshGame;
    std::uint32_t seq = 0;
    // A failed ASSERT returns from this lambda only, not from the test: p then keeps its last
    // accepted standing and the game goes on with the next packet.
    const auto feed = [&](const std::string& packet) {
        const Parsed parsed = parseMessage(packet);
        ASSERT_TRUE(parsed.message) << parsed.reason;
        const Judgement j = judge(p, std::get<Event>(*parsed.message));
        ASSERT_EQ(int(j.verdict), int(Verdict::Accept)) << j.reason << " at seq " << seq;
        p = j.next;
    };
    // Each packet takes the next number through ++seq, since a lower one would be judged a resend
    // and a higher one a skip.
    feed(start(int(++seq)));
    // Must begin at level 0 outside a contest. The answer that reaches 50 opens the contest, so
    // what follows a climb has to be a contest answer.
    const auto climb = [&] {
        for (int level = 1; level <= 50; ++level)
            feed(right(int(++seq), level));
    };
    climb();
    // One right answer and one slip lose the contest; the message with won false then closes it
    // and leaves the game at level 0.
    feed(contestAnswer(int(++seq), true));
    feed(contestAnswer(int(++seq), false));
    feed(contest(int(++seq), false));
    // A wrong answer at level 0 stays there, so the second climb can start from 1 again.
    feed(wrong(int(++seq), 0));
    climb();
    for (int i = 0; i < 50; ++i)
        feed(contestAnswer(int(++seq), true));
    feed(contest(int(++seq), true));
    feed(end(int(++seq), "won"));
    // The start is seq 1, the climb ends at 51, the lost contest at 54, the slip is 55, the second
    // climb ends at 105 and the fifty contest answers at 155; the contest message is 156 and the
    // end 157. The count of right answers is back at 0 by then.
    EXPECT_TRUE(same(p, {seq, 50, false, 0, true})) << describe(p);
}

// The game's pauses: on the game's own times, and on the server's clock for answers sent
// as they are played; a network may take a little off the pause, not more.
TEST(MessageChecks, AnswersNoSoonerThanTheGamesPause) {
    // before holds the previous answer's time in the game and, if it was sent live, its time on
    // the server's clock. at and liveMs are the same two times for the new answer, with nullopt
    // for one kept while away.
    struct PaceCase {
        const char* what;
        Pace before;
        std::int64_t at;
        std::optional<std::int64_t> liveMs;
        bool taken;
    };
    // The pause is 3000 ms: after 10000, an answer at 13000 is taken and one at 12999 is not. On
    // the server's clock 250 ms may be missing, so after 1000 an answer at 3750 is taken and one
    // at 3000 is not. If either answer has no live time, only the game's times count, which is why
    // a liveMs of 10 passes in the last row.
    const PaceCase paces[] = {
        {"the first answer", {}, 5000, 100, true},
        {"the pause after the one before", {10000, 50}, 13000, 3050, true},
        {"sooner than the pause", {10000, 50}, 12999, 3050, false},
        {"kept while away: the game's times only", {10000, 50}, 13000, std::nullopt, true},
        {"kept while away, too soon", {10000, std::nullopt}, 11000, std::nullopt, false},
        {"live, the network's jitter", {10000, 1000}, 13000, 1000 + 3000 - 250, true},
        {"live, sooner than the pause on the server's clock", {10000, 1000}, 13000, 3000, false},
        {"live after kept ones", {10000, std::nullopt}, 13000, 10, true},
    };
    for (const PaceCase& c : paces) {
        SCOPED_TRACE(c.what);
        const std::string fault = paceFault(c.before, c.at, c.liveMs);
        // paceFault returns text, empty when the pace is kept, so the same string serves as result
        // and as failure message.
        EXPECT_EQ(fault.empty(), c.taken) << fault;
    }
    // held is optional: the hello in the field test parses without it.
    const Parsed hello =
        parseMessage(R"({"v":1,"type":"hello","game":")" + gameId + R"(","held":7})");
    ASSERT_TRUE(hello.message) << hello.reason;
    EXPECT_EQ(std::get<Hello>(*hello.message).held, 7u);
    // A page id has the form of a game id, 32 lowercase hex digits; the second bad one is a digit
    // too long.
    EXPECT_TRUE(isPageId("0123456789abcdef0123456789abcdef"));
    for (const char* bad : {"", "0123456789abcdef0123456789abcdef0", "10.0.0.1", "ABC"})
        EXPECT_FALSE(isPageId(bad)) << bad;
}

} // namespace
} // namespace vclass
