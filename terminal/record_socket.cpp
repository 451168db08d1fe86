// The terminal build's record: a non-blocking SOCK_SEQPACKET connection to the class
// server and a fixed ring of the messages it has not confirmed. The game never waits for
// it: every step is tried at the record's calls and during the device's waits for keys.
#include "terminal/record_socket.h"

#include "record/record.h"
#include "terminal/device_parts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Room for about five hundred answers without a server. When it is full, the running
// game records nothing more (a gap in its numbers would be refused): the server gets
// what was kept and shows the game as ended by a break.
constexpr int ringCapacity = 512;
constexpr std::int64_t retryNs = 1'000'000'000;

RecordMessage ring[ringCapacity];
int ringHead = 0;
int ringCount = 0;
// Of the ring, from its head, how many went out on this connection.
int sentCount = 0;

sockaddr_un address = {};
int socketFd = -1;
// The connection carries the game whose hello opened it, and no other.
char connectionGame[gameIdSize] = "";
bool helloSent = false;
// The last send found the socket full: wait until it takes more.
bool sendBlocked = false;
std::int64_t nextAttemptNs = 0;

RecordMessage& ringAt(int index) {
    return ring[(ringHead + index) % ringCapacity];
}

bool sameGame(const char* a, const char* b) {
    return std::strncmp(a, b, gameIdSize) == 0;
}

void disconnect(std::int64_t retryAtNs) {
    if (socketFd >= 0) close(socketFd);
    socketFd = -1;
    sentCount = 0;
    helloSent = false;
    sendBlocked = false;
    nextAttemptNs = retryAtNs;
}

void connectNow() {
    socketFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0 ||
        connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        disconnect(gameClockNs() + retryNs);
        return;
    }
    std::memcpy(connectionGame, ringAt(0).game, gameIdSize);
}

// True when the packet went out; false when it must wait (the connection may be gone).
bool sendPacket(const RecordMessage& message) {
    static char bytes[recordPacketCapacity];
    const int length = writeRecordMessage(message, bytes);
    if (send(socketFd, bytes, std::size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL) == length)
        return true;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
        sendBlocked = true;
    else if (errno != EINTR)
        disconnect(gameClockNs() + retryNs);
    return false;
}

void sendWaiting() {
    sendBlocked = false;
    if (!helloSent) {
        RecordMessage hello{};
        hello.type = RecordType::hello;
        std::memcpy(hello.game, connectionGame, gameIdSize);
        if (!sendPacket(hello)) return;
        helloSent = true;
    }
    // In order, and only this connection's game; a full socket or a lost connection stops it.
    while (socketFd >= 0 && sentCount < ringCount &&
           sameGame(ringAt(sentCount).game, connectionGame) && sendPacket(ringAt(sentCount)))
        ++sentCount;
}

void dropConfirmed(std::uint32_t seq) {
    while (ringCount > 0 && sameGame(ringAt(0).game, connectionGame) && ringAt(0).seq <= seq) {
        ringHead = (ringHead + 1) % ringCapacity;
        --ringCount;
        if (sentCount > 0) --sentCount;
    }
    // Back to the first slots: with a server that keeps up, a game touches a page or two
    // of the ring, not all of it.
    if (ringCount == 0) ringHead = 0;
}

void readAcks() {
    char bytes[256];
    for (;;) {
        const ssize_t length = recv(socketFd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (length < 0 && errno == EINTR) continue;
        std::uint32_t seq = 0;
        // The server closed the connection, or said something the game cannot read: what
        // it has not confirmed goes again on the next connection.
        if (length <= 0 || !readAck(bytes, int(length), seq))
            return disconnect(gameClockNs() + retryNs);
        dropConfirmed(seq);
    }
}

void work(bool anyTime) {
    if (!recordingOn) return;
    if (socketFd >= 0) readAcks();
    // The running connection's game is all confirmed and another's messages wait: they
    // go on a connection of their own, at once.
    if (socketFd >= 0 && ringCount > 0 && !sameGame(ringAt(0).game, connectionGame)) disconnect(0);
    if (ringCount == 0) return;
    if (socketFd < 0) {
        if (!anyTime && gameClockNs() < nextAttemptNs) return;
        connectNow();
    }
    if (socketFd >= 0) sendWaiting();
}

} // namespace

// ---- The platform's part of the record ------------------------------------------------------

bool recordChannelOpen(const char* where) {
    if (where == nullptr || *where == '\0' || std::strlen(where) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, where);
    return true;
}

void recordChannelDrawId(std::uint8_t (&bits)[16]) {
    std::size_t got = 0;
    while (got < sizeof bits) {
        const ssize_t count = getrandom(bits + got, sizeof bits - got, 0);
        if (count < 0 && errno != EINTR) fail("cannot draw the game's id");
        if (count > 0) got += std::size_t(count);
    }
}

void recordChannelOrigin(char (&from)[originSize]) {
    originOfSshConnection(std::getenv("SSH_CONNECTION"), from);
}

bool recordChannelPost(const RecordMessage& message) {
    if (ringCount == ringCapacity) return false;
    ringAt(ringCount) = message;
    ++ringCount;
    work(false);
    return true;
}

// ---- The device's waits ---------------------------------------------------------------------

int recordSocketWaitFd(short& events) {
    events = short(POLLIN | (sendBlocked ? POLLOUT : 0));
    return recordingOn ? socketFd : -1;
}

std::int64_t recordSocketRetryNs() {
    return recordingOn && socketFd < 0 && ringCount > 0 ? nextAttemptNs : -1;
}

void recordSocketService() {
    work(false);
}

void recordSocketFinish() {
    recordGameEnded(false);
    work(true);
}
