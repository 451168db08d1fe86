// The browser edition's record: nothing is recorded yet, as the page has no class server
// to send to. recordOpen says no, so the game's calls stay without effect.
#include "record/record.h"

bool recordChannelOpen(const char*) {
    return false;
}

void recordChannelDrawId(std::uint8_t (&bits)[16]) {
    for (std::uint8_t& bit : bits)
        bit = 0;
}

void recordChannelOrigin(char (&from)[originSize]) {
    from[0] = '\0';
}

bool recordChannelPost(const RecordMessage&) {
    return false;
}
