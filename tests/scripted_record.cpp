// The record of the scripted device: messages written as the socket would send them and
// kept in memory; game ids counted, not drawn, so tests can name them.
#include "tests/scripted_record.h"

#include "record/record.h"

namespace {

std::vector<std::string> messages;
std::string origin;
int room = -1;
int gamesDrawn = 0;

} // namespace

void resetScriptedRecord() {
    recordingOn = false;
    messages.clear();
    origin.clear();
    room = -1;
    gamesDrawn = 0;
}

const std::vector<std::string>& recordedMessages() {
    return messages;
}

void setScriptedOrigin(const std::string& from) {
    origin = from;
}

void setScriptedRecordRoom(int count) {
    room = count;
}

bool recordChannelOpen(const char* where) {
    return where != nullptr;
}

void recordChannelDrawId(std::uint8_t (&bits)[16]) {
    ++gamesDrawn;
    for (std::uint8_t& bit : bits)
        bit = 0;
    bits[15] = std::uint8_t(gamesDrawn);
}

void recordChannelOrigin(char (&from)[originSize]) {
    originOfSshConnection(origin.c_str(), from);
}

bool recordChannelPost(const RecordMessage& message) {
    if (room >= 0 && int(messages.size()) >= room) return false;
    char bytes[recordPacketCapacity];
    const int length = writeRecordMessage(message, bytes);
    messages.emplace_back(bytes, std::size_t(length));
    return true;
}
