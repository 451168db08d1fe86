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
struct Hello {
    std::string game;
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

// The capital of a state as the bank spells it, or nullptr for a state it does not know.
const char* capitalOf(std::string_view state);

} // namespace vclass
