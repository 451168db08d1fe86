// The class server's connections and the loop's turn: packets are checked as they come,
// the events accepted in one turn go to the store in one transaction, and only then are
// they acked. What the store refuses stays here, unacked, and is tried again.
#include "class/games/server.h"

#include "class/games/log.h"

#include <algorithm>
#include <array>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vclass {
namespace asio = boost::asio;

namespace {

// Keeps each open game's standing in memory, a step ahead of the store. A packet passes through
// Server::receive, which takes a token, parses it and hands it to hello or event; an accepted
// event moves the game's `accepted` on and waits in pending_. A flush posted to the loop writes
// pending_, raises `stored` and acks the owners in dirty_, or arms the retry timer when the store
// fails. connections_ owns the peers, while dirty_, parked_ and a game's `owner` are bare pointers
// that closed must clear. No lock guards any of this, so the calls belong on the loop's thread.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Used for the time between two answers: a correction of the system's clock cannot shorten or
// stretch it, as it would with nowMs.
std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Falls back to the uid in digits when the user has no entry or the lookup fails.
std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> strings{};
    if (getpwuid_r(uid, &entry, strings.data(), strings.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

// A value that is not in the list changes nothing; closed relies on this, as a peer may be in
// neither of its lists.
template <typename T> void eraseValue(std::vector<T>& values, const T& value) {
    values.erase(std::remove(values.begin(), values.end(), value), values.end());
}

} // namespace

Peer::Peer(Server& server, std::string user_, bool paced_)
    : user(std::move(user_)), paced(paced_), server_(server),
      tokens_(paced_ ? server.limits().pageMessagesBurst : server.limits().messagesBurst),
      refilled_(std::chrono::steady_clock::now()) {}

Peer::~Peer() = default;

// A bucket of tokens: time adds `rate` a second up to `burst`, and each message costs one. With a
// rate of 10, an empty bucket holds 2.5 tokens after a quarter of a second, so two messages pass,
// the third is refused and 0.5 stays.
bool Peer::takeToken() {
    const ServerLimits& limits = server_.limits();
    const double rate = paced ? limits.pageMessagesPerSecond : limits.messagesPerSecond;
    const double burst = paced ? limits.pageMessagesBurst : limits.messagesBurst;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    // Moved on even when the message is refused, since the time up to now has already been turned
    // into tokens.
    refilled_ = now;
    tokens_ = std::min(burst, tokens_ + seconds * rate);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

// Does not close the connection itself: it returns false so that a caller can pass that up to
// whoever read the packet, who then closes. refused therefore still finds the connection open and
// can send its words.
bool Peer::reject(const std::string& reason) {
    logLine(who() + ": rejected, closing the connection: " + reason);
    refused(reason);
    return false;
}

// One game process's connection: its packets in, its acks out, one of each at a time.
class Connection : public Peer {
  public:
    Connection(Server& server, SeqPacketProtocol::socket socket, ucred peer)
        : Peer(server, userName(peer.uid), false), socket_(std::move(socket)), uid(peer.uid),
          pid(peer.pid) {}

    void read() {
        // The handler holds the connection, so it stays alive until the read ends even if the
        // server has let go of it. Only one read may run at a time, because they share buffer_ and
        // flags_.
        auto self = std::static_pointer_cast<Connection>(shared_from_this());
        socket_.async_receive(asio::buffer(buffer_), 0, flags_,
                              [self](boost::system::error_code error, std::size_t bytes) {
                                  self->received(error, bytes);
                              });
    }

    void sendAck(std::uint32_t ack) override {
        outbox_.push_back("{\"ack\":" + std::to_string(ack) + "}");
        // One packet in the queue means no send is under way, so start one; otherwise the running
        // send reaches this packet in its turn. The text stays in outbox_ because the buffer given
        // to asio must live until the send is done.
        if (outbox_.size() == 1) write();
    }

    // A parked connection has no read under way, so this starts the only one.
    void resume() override { read(); }

    void close() override {
        if (!open_) return;
        // Set first, so that a second close returns at once and the handlers of the read and send
        // cancelled here find the connection shut. The user's count must go down only once.
        open_ = false;
        boost::system::error_code ignored;
        socket_.close(ignored);
        server_.socketClosed(uid);
        server_.closed(*this);
    }

    std::string who() const override {
        return "uid " + std::to_string(uid) + " (" + user + ") pid " + std::to_string(pid);
    }

  private:
    void received(boost::system::error_code error, std::size_t bytes) {
        if (!open_) return;
        // An empty packet is also how a closed peer reads: either way the game is gone.
        if (error || bytes == 0) return close();
        // The buffer is one byte longer than the limit: a packet of 2049 bytes fits and fails the
        // size test, and a longer one is cut by the kernel and marked MSG_TRUNC.
        const bool whole = bytes <= maxPacketBytes && !(flags_ & MSG_TRUNC);
        const bool taken =
            whole ? server_.receive(*this, std::string_view(buffer_.data(), bytes))
                  : reject("a packet over " + std::to_string(maxPacketBytes) + " bytes");
        if (!taken) return close();
        // With no new read, the game's next packets wait in the kernel instead of adding to
        // pending_; flush resumes the connection once the store has caught up.
        if (server_.backlogged())
            server_.park(*this);
        else
            read();
    }

    void write() {
        auto self = std::static_pointer_cast<Connection>(shared_from_this());
        socket_.async_send(asio::buffer(outbox_.front()), 0,
                           [self](boost::system::error_code error, std::size_t) {
                               if (!self->open_) return;
                               if (error) return self->close();
                               self->outbox_.pop_front();
                               if (!self->outbox_.empty()) self->write();
                           });
    }

    SeqPacketProtocol::socket socket_;
    std::array<char, maxPacketBytes + 1> buffer_{};
    asio::socket_base::message_flags flags_ = 0;
    std::deque<std::string> outbox_;
    bool open_ = true;

  public:
    const unsigned uid;
    const int pid;
};

Server::Server(asio::io_context& io, Store& store, SeqPacketProtocol::acceptor acceptor,
               ServerLimits limits)
    : io_(io), store_(store), acceptor_(std::move(acceptor)), limits_(limits), retry_(io),
      acceptRetry_(io) {}

Server::~Server() = default;

void Server::start() {
    accept();
}

void Server::accept() {
    acceptor_.async_accept(
        [this](boost::system::error_code error, SeqPacketProtocol::socket socket) {
            // Closing the acceptor in stop also ends this wait with an error, which must not be
            // logged or tried again.
            if (stopping_) return;
            if (error) {
                // Out of descriptors, say: wait a moment rather than spin.
                logLine("cannot accept a connection: " + error.message());
                acceptRetry_.expires_after(std::chrono::milliseconds(100));
                acceptRetry_.async_wait([this](boost::system::error_code error) {
                    // stop cancels the timer, which then comes here with an error and starts
                    // nothing.
                    if (!error) accept();
                });
                return;
            }
            admitSocket(std::move(socket));
            accept();
        });
}

void Server::admitSocket(SeqPacketProtocol::socket socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel recorded these credentials when the game connected, so the game has no say in
    // them.
    if (getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        logLine("a connection without its sender's credentials: closed");
        return;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), peer);
    int& count = connectionsOfUser_[peer.uid];
    if (count >= limits_.connectionsPerUser) {
        // This connection is neither counted nor kept, so it is freed on return. Calling close
        // here would take one off a count it was never added to.
        connection->reject("over " + std::to_string(limits_.connectionsPerUser) +
                           " connections of one user");
        return;
    }
    ++count;
    connections_.emplace(connection.get(), connection);
    connection->read();
}

void Server::admit(const std::shared_ptr<Peer>& peer) {
    connections_.emplace(peer.get(), peer);
}

void Server::socketClosed(unsigned uid) {
    // Dropping the entry at zero keeps the map to the users who are connected now.
    if (--connectionsOfUser_[uid] == 0) connectionsOfUser_.erase(uid);
}

void Server::park(Peer& peer) {
    parked_.push_back(&peer);
}

bool Server::receive(Peer& peer, std::string_view packet) {
    // The token is taken before parsing, so broken packets count toward the rate as well. A false
    // result, here or below, tells the caller to close.
    if (!peer.takeToken()) {
        const double rate = peer.paced ? limits_.pageMessagesPerSecond : limits_.messagesPerSecond;
        return peer.reject("a flood: over " + std::to_string(int(rate)) + " messages a second");
    }
    Parsed parsed = parseMessage(packet);
    if (!parsed.message) return peer.reject(parsed.reason);
    if (auto* greeting = std::get_if<Hello>(&*parsed.message)) return hello(peer, *greeting);
    return event(peer, std::get<Event>(std::move(*parsed.message)));
}

// Returns the game with `connection` as its owner, or nullptr after rejecting it. A game not in
// memory is read from the store once, and an id the store does not know starts as freshGame.
Server::Game* Server::gameFor(Peer& connection, const std::string& id) {
    auto found = games_.find(id);
    if (found == games_.end()) {
        std::optional<GameProgress> progress;
        try {
            progress = store_.progress(id);
        } catch (const std::exception& error) {
            logLine("the store cannot be read: " + std::string(error.what()));
            connection.reject("the store cannot say where its game stands");
            return nullptr;
        }
        Game game;
        game.accepted = progress.value_or(freshGame);
        // What was just read is by definition stored, so both sides start equal.
        game.stored = game.accepted.lastSeq;
        found = games_.emplace(id, game).first;
    }
    Game& game = found->second;
    // One owner at a time: two connections sending for the same game would mix up its sequence.
    if (game.owner && game.owner != &connection) {
        connection.reject("game " + id + " is open on another connection");
        return nullptr;
    }
    if (!game.owner) {
        game.owner = &connection;
        game.brokenAt.reset(); // it is back
        // Reached only when the owner changes, so a game is listed once for each connection.
        connection.games.push_back({id});
    }
    return &game;
}

// A hello or a resend is answered with what is stored even when that was acked before.
void Server::askAck(Peer& connection, const std::string& id) {
    for (auto& touched : connection.games)
        if (touched.game == id) touched.acked = -1;
    markDirty(connection);
}

bool Server::hello(Peer& connection, const Hello& greeting) {
    // Must come first: it lists the game in connection.games, where the loop below looks for it.
    if (!gameFor(connection, greeting.game)) return false;
    for (auto& touched : connection.games)
        if (touched.game == greeting.game) touched.held = greeting.held;
    askAck(connection, greeting.game);
    scheduleFlush();
    return true;
}

// A page's answer, against the game's pauses: on the game's own times always, and on the
// server's clock too when it is played now rather than kept while the page was away.
std::string Server::paceFault(Peer& peer, Game& game, const Event& event) const {
    if (!peer.paced || !std::holds_alternative<AnswerEvent>(event.body)) return "";
    std::uint32_t held = 0;
    for (const auto& touched : peer.games)
        if (touched.game == event.game) held = touched.held;
    std::optional<std::int64_t> liveMs;
    // With 12 messages held, number 12 was kept while away and gets no server time, while number
    // 13 is played now and does.
    if (event.seq > held) liveMs = steadyMs();
    std::string fault = vclass::paceFault(game.pace, event.atMs, liveMs);
    if (fault.empty()) {
        // Only an answer that passed becomes the next one's starting point. A kept answer clears
        // lastLiveMs, so the first live one after it has no server time to be measured from.
        game.pace.lastAt = event.atMs;
        game.pace.lastLiveMs = liveMs;
    }
    return fault;
}

bool Server::event(Peer& connection, Event event) {
    Game* game = gameFor(connection, event.game);
    if (!game) return false;
    // Judged against what was accepted, not what is stored, so a game may send several events
    // without waiting for their acks.
    const Judgement judgement = judge(game->accepted, event);
    if (judgement.verdict == Verdict::Reject) return connection.reject(judgement.reason);
    if (judgement.verdict == Verdict::Accept) {
        if (const std::string fault = paceFault(connection, *game, event); !fault.empty())
            return connection.reject(fault);
        if (auto* start = std::get_if<StartEvent>(&event.body)) {
            if (connection.paced) {
                if (!isPageId(start->from))
                    return connection.reject("the page's id is not 1 to 32 lowercase hex digits");
                // The address comes from the connection and stands before the id, which is only
                // the page's own word.
                start->from = connection.who() + " " + start->from;
            }
            start->user = connection.user;
        }
        // Comes after the last check, so a rejected event leaves the game where it stood.
        game->accepted = judgement.next;
        pending_.push_back(std::move(event));
    } else {
        // A resend is not queued again; the game is told how far the store has got.
        askAck(connection, event.game);
    }
    scheduleFlush();
    return true;
}

void Server::closed(Peer& connection) {
    eraseValue(dirty_, &connection);
    eraseValue(parked_, &connection);
    for (const auto& touched : connection.games) {
        auto found = games_.find(touched.game);
        if (found == games_.end() || found->second.owner != &connection) continue;
        Game& game = found->second;
        game.owner = nullptr;
        // A game that only said hello, or that reached its end, is not broken, and neither is one
        // whose connection the server closes while stopping.
        if (!stopping_ && game.accepted.lastSeq >= 1 && !game.accepted.ended) {
            game.brokenAt = nowMs();
            logLine(connection.who() + ": game " + touched.game + " ended without its end");
        }
        // Noted for flush, which marks the game broken and then forgets it.
        idle_.push_back(touched.game);
    }
    connection.dirty = false;
    auto self = connections_.find(&connection);
    if (self != connections_.end()) {
        // Its handlers may still hold it; the last of them frees it.
        auto keep = self->second;
        connections_.erase(self);
        // This is often called from the peer's own method, so the last reference must outlive that
        // call; the empty handler holds it until a later turn.
        asio::post(io_, [keep] {});
    }
    scheduleFlush();
}

void Server::markDirty(Peer& connection) {
    // The flag keeps a peer from being listed twice.
    if (connection.dirty) return;
    connection.dirty = true;
    dirty_.push_back(&connection);
}

void Server::scheduleFlush() {
    // While the store fails, the retry timer is what calls flush; without this test every packet
    // would try the store again.
    if (flushScheduled_ || failing_) return;
    flushScheduled_ = true;
    // Posted behind the handlers ready now: the packets of this turn go in one transaction.
    asio::post(io_, [this] { flush(); });
}

bool Server::backlogged() const {
    return failing_ && pending_.size() >= limits_.pendingEvents;
}

void Server::flush() {
    flushScheduled_ = false;
    // The marks come after the events, so a game's last events are stored before it is marked
    // broken.
    const bool written = writeEvents() && markBroken();
    // Runs after a failure too: a hello or a resend can still be answered with what was stored
    // earlier.
    sendAcks();
    if (!written) {
        retry_.expires_after(limits_.retry);
        retry_.async_wait([this](boost::system::error_code error) {
            if (!error) flush();
        });
        return;
    }
    forgetIdleGames();
    // The list is emptied before anyone is resumed. closed takes out peers that have gone, so at()
    // finds each one.
    for (Peer* connection : std::exchange(parked_, {}))
        connections_.at(connection)->resume();
}

bool Server::storeFailed(const std::exception& error) {
    // Logged at the first failure only, not at each retry.
    if (!failing_)
        logLine("the store cannot be written, keeping " + std::to_string(pending_.size()) +
                " events unconfirmed and trying again: " + error.what());
    failing_ = true;
    return false;
}

bool Server::writeEvents() {
    if (pending_.empty()) return true;
    try {
        store_.append(pending_);
    } catch (const std::exception& error) {
        return storeFailed(error);
    }
    if (failing_)
        logLine("the store is written again: " + std::to_string(pending_.size()) +
                " events kept are stored");
    failing_ = false;
    for (const Event& event : pending_) {
        // Always there: forgetIdleGames keeps a game for as long as it has accepted events that
        // are not stored.
        Game& game = games_.at(event.game);
        game.stored = std::max(game.stored, event.seq);
        if (game.owner) markDirty(*game.owner);
    }
    pending_.clear();
    return true;
}

bool Server::markBroken() {
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        auto found = games_.find(*it);
        if (found == games_.end() || !found->second.brokenAt || found->second.owner) continue;
        try {
            store_.markBroken(*it, *found->second.brokenAt);
        } catch (const std::exception& error) {
            return storeFailed(error);
        }
        // Cleared only once the store has the mark, so a retry after a failure skips the games
        // already done.
        found->second.brokenAt.reset();
    }
    // Needed when only a mark had failed: with nothing pending, writeEvents returns early and
    // leaves failing_ set.
    failing_ = false;
    return true;
}

void Server::sendAcks() {
    for (Peer* connection : dirty_) {
        connection->dirty = false;
        for (auto& touched : connection->games) {
            const auto found = games_.find(touched.game);
            if (found == games_.end()) continue;
            const Game& game = found->second;
            // An ack covers all before it: events 4, 5 and 6 stored in one turn give a single ack
            // of 6. The cast makes the comparison signed, so that -1 counts as less than 0.
            if (game.owner != connection || std::int64_t(game.stored) <= touched.acked) continue;
            touched.acked = game.stored;
            connection->sendAck(game.stored);
        }
    }
    dirty_.clear();
}

void Server::forgetIdleGames() {
    std::vector<std::string> kept;
    for (const std::string& id : idle_) {
        auto found = games_.find(id);
        if (found == games_.end()) continue;
        const Game& game = found->second;
        if (game.owner) continue; // back on another connection
        // Still owed to the store, an event or a mark, so the game stays until a later flush. Once
        // forgotten, it is read from the store again when it returns.
        if (game.brokenAt || game.stored < game.accepted.lastSeq)
            kept.push_back(id);
        else
            games_.erase(found);
    }
    idle_ = std::move(kept);
}

void Server::stop() {
    // Set first, so that the closing below marks no game as broken.
    stopping_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    acceptRetry_.cancel();
    // One last try without a retry; events that cannot be written now were never acked.
    writeEvents();
    // A copy, because each close takes its peer out of connections_ and would upset a loop over
    // the map itself.
    std::vector<std::shared_ptr<Peer>> all;
    for (auto& [pointer, connection] : connections_)
        all.push_back(connection);
    for (auto& connection : all)
        connection->close();
}

} // namespace vclass
