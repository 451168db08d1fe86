// The game's record for a class: the calls play/ makes where the game changes its state,
// and beneath them what each platform provides, chosen at link time like the devices
// (terminal/record_socket.cpp, web/web_record.cpp, tests/scripted_record.cpp).
#pragma once

#include "console/screen_types.h"
#include "record/message.h"

// True once recordOpen has turned recording on; every call below does nothing until then.
extern bool recordingOn;

// ---- The game's calls --------------------------------------------------------------------

// Turns recording on towards `where` (the class server's socket); false when the platform
// cannot use it. The server need not be there yet.
bool recordOpen(const char* where);
// A new game for this player: a fresh id, its first message.
void recordGameStarted(const Text40& player);
// The question stands on the screen: the time to answer runs from here.
void recordQuestionAsked();
// An answer was judged; `level` is the one after the verdict.
void recordAnswerJudged(const Text40& state, const Text40& opponent, const Text40& answer,
                        bool right, int level, bool contest);
void recordContestDecided(bool won);
// The game ended: the contest won, or a break (false). Nothing once the game has ended.
void recordGameEnded(bool won);

// ---- What a platform provides --------------------------------------------------------------

// Takes `where` for the messages to come; false when it cannot be used.
bool recordChannelOpen(const char* where);
// 128 random bits for a new game's id.
void recordChannelDrawId(std::uint8_t (&bits)[16]);
// The SSH client's address for a new game, or "".
void recordChannelOrigin(char (&from)[originSize]);
// Keeps the message until the server confirms it and sends it without waiting; false when
// there is no room left to keep it.
bool recordChannelPost(const RecordMessage& message);
