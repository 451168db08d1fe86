// The game's record above the platforms: the game's id, its messages' numbers and times,
// and the time each answer took. A game whose message could not be kept sends no more, so
// the server never sees a gap in its numbers.
#include "record/record.h"

#include "console/device.h"

bool recordingOn = false;

namespace {

RecordMessage message;
char gameId[gameIdSize] = "";
std::uint32_t lastSeq = 0;
bool gameRunning = false;
std::uint64_t askedMs = 0;

RecordMessage& nextMessage(RecordType type) {
    message = RecordMessage{};
    message.type = type;
    for (int i = 0; i < gameIdSize; ++i)
        message.game[i] = gameId[i];
    message.seq = ++lastSeq;
    message.atMs = deviceTimeOfDay() / 1000;
    return message;
}

void post() {
    if (!recordChannelPost(message)) gameRunning = false;
}

} // namespace

bool recordOpen(const char* where) {
    recordingOn = recordChannelOpen(where);
    return recordingOn;
}

void recordGameStarted(const Text40& player) {
    if (!recordingOn) return;
    std::uint8_t bits[16];
    recordChannelDrawId(bits);
    formatGameId(bits, gameId);
    lastSeq = 0;
    gameRunning = true;
    askedMs = deviceClockMs();
    RecordMessage& start = nextMessage(RecordType::start);
    start.typed = player;
    recordChannelOrigin(start.from);
    post();
}

void recordQuestionAsked() {
    if (!recordingOn) return;
    askedMs = deviceClockMs();
}

void recordAnswerJudged(const Text40& state, const Text40& opponent, const Text40& answer,
                        bool right, int level, bool contest) {
    if (!recordingOn || !gameRunning) return;
    const std::uint64_t took = deviceClockMs() - askedMs;
    RecordMessage& m = nextMessage(RecordType::answer);
    m.state = state;
    m.opponent = opponent;
    m.typed = answer;
    m.right = right;
    m.ms = took > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(took);
    m.level = std::uint8_t(level);
    m.contest = contest;
    post();
}

void recordContestDecided(bool won) {
    if (!recordingOn || !gameRunning) return;
    nextMessage(RecordType::contest).won = won;
    post();
}

void recordGameEnded(bool won) {
    if (!recordingOn || !gameRunning) return;
    nextMessage(RecordType::end).won = won;
    post();
    gameRunning = false;
}
