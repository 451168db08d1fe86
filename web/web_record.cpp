// The browser edition's record: each message goes to the page as JSON, and the page sends
// it to the class server that served it (record.js), or drops it when no class server did.
// The game never waits: the page keeps and resends what the server has not confirmed.
#include "record/record.h"

#include <emscripten.h>

namespace {

char packet[recordPacketCapacity];

} // namespace

EM_JS(void, pageRecord, (const char* bytes, int length),
      { Module.veltranoRecord(HEAPU8.slice(bytes, bytes + length)); });
EM_JS(void, pageRandomBits, (std::uint8_t * bits),
      { crypto.getRandomValues(HEAPU8.subarray(bits, bits + 16)); });
// The id is hex digits, so a byte a character.
EM_JS(void, pagePageId, (char* id, int size), {
    var text = Module.veltranoPageId().slice(0, size - 1);
    for (var i = 0; i < text.length; i++)
        HEAPU8[id + i] = text.charCodeAt(i) & 0x7F;
    HEAPU8[id + text.length] = 0;
});

// The page is asked for --class=page; what it does with the messages is its own affair.
bool recordChannelOpen(const char*) {
    return true;
}

void recordChannelDrawId(std::uint8_t (&bits)[16]) {
    pageRandomBits(bits);
}

// The page's own id: the server puts the browser's address in front of it.
void recordChannelOrigin(char (&from)[originSize]) {
    pagePageId(from, originSize);
}

bool recordChannelPost(const RecordMessage& message) {
    pageRecord(packet, writeRecordMessage(message, packet));
    return true;
}
