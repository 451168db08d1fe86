// The message checks: a packet's JSON read into an event (nlohmann-json), and the rules of
// the game's track that each event must follow from the one before.
#include "class/games/checks.h"

#include "content/question_bank.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vclass {
namespace {

using nlohmann::json;

// Checks the game's messages in two steps. parseMessage reads a packet into a Hello or an Event,
// and judge holds an Event against the game's progress so far and returns a verdict with the
// progress after it. The readers report a bad field by throwing Unreadable, which parseMessage
// catches and turns into a reason; the rules return a rejecting Judgement instead. judge does not
// alter the progress it is given, so the caller has to keep the returned one for the next event.
// paceFault is a separate check on the time between answers, which judge does not call.
constexpr std::string_view contestOpponent = "THUNDERGRUMBLES";

// A field's reading failed: the reason travels up as the exception's text.
struct Unreadable {
    std::string reason;
};

const json& field(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) throw Unreadable{std::string("no field \"") + name + "\""};
    return *found;
}

std::string text(const json& object, const char* name) {
    const json& value = field(object, name);
    if (!value.is_string()) throw Unreadable{std::string("\"") + name + "\" is not a string"};
    return value.get<std::string>();
}

bool flag(const json& object, const char* name) {
    const json& value = field(object, name);
    if (!value.is_boolean()) throw Unreadable{std::string("\"") + name + "\" is not a bool"};
    return value.get<bool>();
}

// An integer field within [low, high]; a fraction or a number out of range is no integer.
std::int64_t integer(const json& object, const char* name, std::int64_t low, std::int64_t high) {
    const json& value = field(object, name);
    const auto bad = [&] {
        return Unreadable{std::string("\"") + name + "\" is not an integer from " +
                          std::to_string(low) + " to " + std::to_string(high)};
    };
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto unsigned_ = value.get<std::uint64_t>();
        // Compared before the cast: 18446744073709551615 would otherwise become -1 and pass for a
        // negative number.
        if (unsigned_ > std::uint64_t(high)) throw bad();
        number = std::int64_t(unsigned_);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        // The parser keeps 1.0 and 1e3 as floating point, so they end here too, like strings and
        // null.
        throw bad();
    }
    if (number < low || number > high) throw bad();
    return number;
}

// True for an empty string as well, so callers check the length themselves.
bool isHex(std::string_view id) {
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isOpponent(std::string_view name) {
    return std::find(std::begin(opponentNames), std::end(opponentNames), name) !=
           std::end(opponentNames);
}

AnswerEvent readAnswer(const json& object) {
    AnswerEvent answer{};
    answer.state = text(object, "state");
    const char* capital = capitalOf(answer.state);
    if (!capital) throw Unreadable{"unknown state \"" + answer.state + "\""};
    // The capital comes from the stateCapitals table, not from the packet, which lets judgeAnswer
    // test the sender's own verdict against it.
    answer.capital = capital;
    answer.opponent = text(object, "opponent");
    answer.answer = text(object, "answer");
    answer.right = flag(object, "right");
    answer.tookMs = integer(object, "ms", 0, std::int64_t(1) << 40);
    answer.level = int(integer(object, "level", 0, goalLevel));
    answer.contest = flag(object, "contest");
    const bool knownOpponent =
        answer.contest ? answer.opponent == contestOpponent : isOpponent(answer.opponent);
    if (!knownOpponent) throw Unreadable{"unknown opponent \"" + answer.opponent + "\""};
    return answer;
}

Message readMessage(const json& object) {
    if (!object.is_object()) throw Unreadable{"not a JSON object"};
    if (integer(object, "v", 0, 1 << 30) != 1) throw Unreadable{"not version 1"};
    const std::string type = text(object, "type");
    const std::string game = text(object, "game");
    if (game.size() != 32 || !isHex(game))
        throw Unreadable{"the game's id is not 32 lowercase hex digits"};
    // A hello has no seq or time, so it returns before those are required. A missing "held" counts
    // as 0, but one of the wrong type or range is still refused.
    if (type == "hello")
        return Hello{game, object.contains("held")
                               ? std::uint32_t(integer(object, "held", 0, UINT32_MAX))
                               : 0};

    Event event{};
    event.game = game;
    event.seq = std::uint32_t(integer(object, "seq", 1, UINT32_MAX));
    event.atMs = integer(object, "at", 0, std::int64_t(1) << 50);
    if (type == "start") {
        event.body = StartEvent{text(object, "name"), "", text(object, "from")};
    } else if (type == "answer") {
        event.body = readAnswer(object);
    } else if (type == "contest") {
        event.body = ContestEvent{flag(object, "won")};
    } else if (type == "end") {
        const std::string how = text(object, "how");
        if (how != "won" && how != "break") throw Unreadable{"\"how\" is not won or break"};
        event.body = EndEvent{how == "won"};
    } else {
        throw Unreadable{"unknown type \"" + type + "\""};
    }
    return event;
}

// ---- The rules -----------------------------------------------------------------------

Judgement reject(std::string reason) {
    // The progress in a rejection is a default one, not the one before the event, so it must not
    // be stored.
    return {Verdict::Reject, std::move(reason), {}};
}

Judgement accept(const GameProgress& next) {
    return {Verdict::Accept, "", next};
}

// Works on a copy of the progress, so a rejection halfway leaves the caller's untouched. The level
// in the event is the one after the answer, except in the contest, where it stays at goalLevel.
Judgement judgeAnswer(GameProgress p, const AnswerEvent& a) {
    if (a.right != (a.answer == a.capital))
        return reject(std::string("the verdict ") + (a.right ? "right" : "wrong") +
                      " does not match the capital of " + a.state);
    const bool inContest = p.inContest;
    if (a.contest != inContest)
        return reject(inContest ? "an answer outside the contest while it is on"
                                : "a contest answer outside a contest");
    if (inContest) {
        // A wrong answer has set the level to 0, or the right ones have reached contestQuestions.
        // Either way inContest stays true until the contest event arrives, and no further answer
        // fits in between.
        if (p.level != goalLevel || p.contestRight >= contestQuestions)
            return reject("a contest answer after the contest was decided");
        // Even the losing answer carries goalLevel; the drop to 0 is made only in the progress,
        // below.
        if (a.level != goalLevel) return reject("a contest answer not at level 50");
        if (a.right)
            ++p.contestRight;
        else
            p.level = 0;
        return accept(p);
    }
    if (p.level >= goalLevel) return reject("an answer after the contest was won");
    // One up for a right answer, one down for a wrong one, never below 0: from 12 to 13 or 11, and
    // from 0 a wrong answer stays at 0.
    const int level = a.right ? p.level + 1 : std::max(p.level - 1, 0);
    if (a.level != level)
        return reject("level " + std::to_string(a.level) + " does not follow from level " +
                      std::to_string(p.level));
    p.level = level;
    // Reaching the goal opens the contest without a message of its own, so the very next answer
    // must be marked as a contest answer.
    if (level == goalLevel) {
        p.inContest = true;
        p.contestRight = 0;
    }
    return accept(p);
}

Judgement judgeContest(GameProgress p, const ContestEvent& c) {
    if (!p.inContest) return reject("a contest decided outside a contest");
    const bool won = p.contestRight >= contestQuestions;
    // Too few right answers with the level still up means that no wrong answer has come yet, so
    // the contest is still running.
    if (!won && p.level != 0) return reject("a contest decided before its last answer");
    if (c.won != won)
        return reject(won ? "a contest of fifty right answers reported lost"
                          : "a contest with a wrong answer reported won");
    // After a win the level stays at goalLevel, which is what judgeEnd asks of a won game; after a
    // loss the climb begins again at 0.
    p.inContest = false;
    p.contestRight = 0;
    if (!won) p.level = 0;
    return accept(p);
}

Judgement judgeEnd(GameProgress p, const EndEvent& e) {
    // Only a win has conditions: a game broken off may end at any level, even during a contest.
    if (e.won && (p.inContest || p.level < goalLevel))
        return reject("a game reported won without its contest won");
    p.ended = true;
    return accept(p);
}

} // namespace

const char* capitalOf(std::string_view state) {
    for (const StateCapital& row : stateCapitals)
        if (state == row.state) return row.capital;
    return nullptr;
}

// A page's id may have 1 to 32 digits, unlike a game's, which needs exactly 32.
bool isPageId(std::string_view id) {
    return !id.empty() && id.size() <= 32 && isHex(id);
}

// Returns an empty string when the pace is possible. The first test uses the times given as `at`,
// the second the live times, and each is skipped when a time it needs is absent. Were the pause
// 3000 ms, an answer at 5000 would allow the next at 8000 but not at 7999.
std::string paceFault(const Pace& before, std::int64_t at, std::optional<std::int64_t> liveMs) {
    if (before.lastAt && at < *before.lastAt + answerPauseMs)
        return "an answer " + std::to_string(at - *before.lastAt) +
               " ms after the one before, sooner than the game's pause of " +
               std::to_string(answerPauseMs) + " ms";
    // The live times get networkJitterMs of slack, since a delayed packet followed by a prompt one
    // arrives closer together than the two were sent.
    if (liveMs && before.lastLiveMs &&
        *liveMs < *before.lastLiveMs + answerPauseMs - networkJitterMs)
        return "an answer received " + std::to_string(*liveMs - *before.lastLiveMs) +
               " ms after the one before, sooner than the game's pause of " +
               std::to_string(answerPauseMs) + " ms";
    return "";
}

Parsed parseMessage(std::string_view packet) {
    if (packet.size() > maxPacketBytes)
        return {std::nullopt, "a packet over " + std::to_string(maxPacketBytes) + " bytes"};
    // With false as the third argument a syntax error gives a discarded value, not a library
    // exception, which the catch below would not take.
    const json object = json::parse(packet, nullptr, false);
    if (object.is_discarded()) return {std::nullopt, "not JSON"};
    try {
        return {readMessage(object), ""};
    } catch (const Unreadable& unreadable) {
        return {std::nullopt, unreadable.reason};
    }
}

Judgement judge(const GameProgress& p, const Event& event) {
    // Tested before the rules, so a repeat of the final message is answered with Resend and not
    // rejected as coming after the end. With lastSeq 7, seq 7 gives Resend, 8 is judged and 9 is
    // rejected.
    if (event.seq <= p.lastSeq) return {Verdict::Resend, "", p};
    if (event.seq != p.lastSeq + 1)
        return reject("seq " + std::to_string(event.seq) + " skips ahead of " +
                      std::to_string(p.lastSeq));
    if (p.ended) return reject("a message after the game's end");
    const bool isStart = std::holds_alternative<StartEvent>(event.body);
    if (isStart != (event.seq == 1))
        return reject(isStart ? "a start that is not seq 1" : "seq 1 that is not a start");

    Judgement judgement = std::visit(
        [&](const auto& body) -> Judgement {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, StartEvent>)
                return accept(freshGame);
            else if constexpr (std::is_same_v<Body, AnswerEvent>)
                return judgeAnswer(p, body);
            else if constexpr (std::is_same_v<Body, ContestEvent>)
                return judgeContest(p, body);
            else
                return judgeEnd(p, body);
        },
        event.body);
    // The one place where the sequence moves on; the rule functions leave lastSeq alone. After a
    // rejection the same number is still expected, as long as the caller keeps its old progress.
    if (judgement.verdict == Verdict::Accept) judgement.next.lastSeq = event.seq;
    return judgement;
}

} // namespace vclass
