// The messages a game sends to the class server, written by hand into fixed buffers as
// JSON in UTF-8, and the server's one reply, the ack. Pure: no device, no clock.
#pragma once

#include "console/screen_types.h"

#include <cstdint>

// The largest packet the server takes; every message written fits well inside it.
inline constexpr int recordPacketCapacity = 2048;
// A game's id: 32 lowercase hex digits and the terminating NUL.
inline constexpr int gameIdSize = 33;
// The SSH client's address as kept: up to 47 printable characters and the NUL.
inline constexpr int originSize = 48;

enum class RecordType : std::uint8_t { hello, start, answer, contest, end };

// One message as the game keeps it until the server confirms it; written out as JSON
// only when it is sent.
struct RecordMessage {
    RecordType type;
    char game[gameIdSize];
    std::uint32_t seq;     // not sent in a hello
    std::uint64_t atMs;    // milliseconds since the epoch; not sent in a hello
    Text40 typed;          // start: the player's name; answer: the answer; code page 437
    Text40 state;          // answer: the state asked, as the bank spells it
    Text40 opponent;       // answer: who asked
    char from[originSize]; // start: the SSH client's address, or ""
    bool right;            // answer
    bool contest;          // answer: a question of the final contest
    bool won;              // contest, end (false: a break)
    std::uint8_t level;    // answer: the level after the verdict
    std::uint32_t ms;      // answer: from the question shown to Enter
};

// The message as one JSON object; returns its length in bytes (no NUL is written).
int writeRecordMessage(const RecordMessage& message, char (&out)[recordPacketCapacity]);

// The id of 128 random bits, as lowercase hex.
void formatGameId(const std::uint8_t (&bits)[16], char (&id)[gameIdSize]);

// The client's address, the first field of SSH_CONNECTION ("address port address port");
// "" when the value is missing or its first field is not a plain printable word that fits.
void originOfSshConnection(const char* value, char (&from)[originSize]);

// Reads the server's {"ack":N}; false for anything else (then `seq` is untouched).
bool readAck(const char* bytes, int length, std::uint32_t& seq);
