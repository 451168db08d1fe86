// What a game may send next: a packet read into a message, and a message judged against
// where its game stands. Pure functions, so that every rule is one row of a table.
#pragma once

#include "class/store/store.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vclass {

// The longest packet a game sends; a longer one is a broken message.
inline constexpr std::size_t maxPacketBytes = 2048;
// The game's track: its goal, and the number of right answers that win the contest.
inline constexpr int goalLevel = 50;
inline constexpr int contestQuestions = 50;

// The first message of a connection: where does this game stand?
// A page also says how many of its game's messages it holds at once: those up to `held`
// are what it kept while away, the ones after it are played now.
struct Hello {
    std::string game;
    std::uint32_t held = 0;
};
using Message = std::variant<Hello, Event>;

// A packet read: the message, or why it is not one.
struct Parsed {
    std::optional<Message> message;
    std::string reason;
};

// Reads one packet. A start's user is left empty: it comes from the kernel, not the game.
Parsed parseMessage(std::string_view packet);

// Where a game stands, as the store keeps it (see GameProgress): in a contest, level 0
// means a wrong answer lost it and only the contest's end may follow; outside a contest,
// level 50 means the contest was won and only the game's end may follow.
inline constexpr GameProgress freshGame{0, 0, false, 0, false};

enum class Verdict { Accept, Resend, Reject };

struct Judgement {
    Verdict verdict;
    std::string reason; // why a message is rejected
    GameProgress next;  // where the game stands after an accepted message
};

// Judges a game's event against where the game stands (freshGame for a new game).
Judgement judge(const GameProgress& progress, const Event& event);

// The game's pause after each verdict before the next question, and what a network may
// take off it between two answers sent as they are played.
inline constexpr std::int64_t answerPauseMs = 3000;
inline constexpr std::int64_t networkJitterMs = 250;

// When a game's answers came: as the game says (`at`), and, for one sent as it was
// played, on the server's clock (its steady clock, in ms).
struct Pace {
    std::optional<std::int64_t> lastAt;
    std::optional<std::int64_t> lastLiveMs;
};

// Why an answer came sooner than the game's pauses allow, or "" when it did not;
// `liveMs` is the server's time of an answer sent as it was played. A game's times only
// go forward: a resend of an earlier one is judged before, as a resend.
std::string paceFault(const Pace& before, std::int64_t at, std::optional<std::int64_t> liveMs);

// A page's own id, which it sends as a start's `from`: 1 to 32 lowercase hex digits.
bool isPageId(std::string_view id);

// The capital of a state as the bank spells it, or nullptr for a state it does not know.
const char* capitalOf(std::string_view state);

} // namespace vclass
