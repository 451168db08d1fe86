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

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> strings{};
    if (getpwuid_r(uid, &entry, strings.data(), strings.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

template <typename T> void eraseValue(std::vector<T>& values, const T& value) {
    values.erase(std::remove(values.begin(), values.end(), value), values.end());
}

} // namespace

// One game process's connection: its packets in, its acks out, one of each at a time.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(Server& server, SeqPacketProtocol::socket socket, ucred peer)
        : server_(server), socket_(std::move(socket)), tokens_(server.limits_.messagesBurst),
          refilled_(std::chrono::steady_clock::now()), uid(peer.uid), pid(peer.pid),
          user(userName(peer.uid)) {}

    void read() {
        auto self = shared_from_this();
        socket_.async_receive(asio::buffer(buffer_), 0, flags_,
                              [self](boost::system::error_code error, std::size_t bytes) {
                                  self->received(error, bytes);
                              });
    }

    void send(std::uint32_t ack) {
        outbox_.push_back("{\"ack\":" + std::to_string(ack) + "}");
        if (outbox_.size() == 1) write();
    }

    // A token bucket: a game sends a few messages a minute, and its resends at once.
    bool takeToken() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - refilled_).count();
        refilled_ = now;
        tokens_ = std::min(server_.limits_.messagesBurst,
                           tokens_ + seconds * server_.limits_.messagesPerSecond);
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

    bool reject(const std::string& reason) {
        logLine(who() + ": rejected, closing the connection: " + reason);
        return false;
    }

    void close() {
        if (!open_) return;
        open_ = false;
        boost::system::error_code ignored;
        socket_.close(ignored);
        server_.closed(*this);
    }

    std::string who() const {
        return "uid " + std::to_string(uid) + " (" + user + ") pid " + std::to_string(pid);
    }

  private:
    void received(boost::system::error_code error, std::size_t bytes) {
        if (!open_) return;
        // An empty packet is also how a closed peer reads: either way the game is gone.
        if (error || bytes == 0) return close();
        const bool whole = bytes <= maxPacketBytes && !(flags_ & MSG_TRUNC);
        const bool taken =
            whole ? server_.receive(*this, std::string_view(buffer_.data(), bytes))
                  : reject("a packet over " + std::to_string(maxPacketBytes) + " bytes");
        if (!taken) return close();
        if (server_.backlogged())
            server_.parked_.push_back(this);
        else
            read();
    }

    void write() {
        auto self = shared_from_this();
        socket_.async_send(asio::buffer(outbox_.front()), 0,
                           [self](boost::system::error_code error, std::size_t) {
                               if (!self->open_) return;
                               if (error) return self->close();
                               self->outbox_.pop_front();
                               if (!self->outbox_.empty()) self->write();
                           });
    }

    Server& server_;
    SeqPacketProtocol::socket socket_;
    std::array<char, maxPacketBytes + 1> buffer_{};
    asio::socket_base::message_flags flags_ = 0;
    std::deque<std::string> outbox_;
    double tokens_;
    std::chrono::steady_clock::time_point refilled_;
    bool open_ = true;

  public:
    // The games this connection has spoken for, in order, and the last ack each was sent.
    struct Touched {
        std::string game;
        std::int64_t acked = -1;
    };
    std::vector<Touched> games;
    const unsigned uid;
    const int pid;
    const std::string user;
    bool dirty = false;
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
            if (stopping_) return;
            if (error) {
                // Out of descriptors, say: wait a moment rather than spin.
                logLine("cannot accept a connection: " + error.message());
                acceptRetry_.expires_after(std::chrono::milliseconds(100));
                acceptRetry_.async_wait([this](boost::system::error_code error) {
                    if (!error) accept();
                });
                return;
            }
            admit(std::move(socket));
            accept();
        });
}

void Server::admit(SeqPacketProtocol::socket socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        logLine("a connection without its sender's credentials: closed");
        return;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), peer);
    int& count = connectionsOfUser_[peer.uid];
    if (count >= limits_.connectionsPerUser) {
        connection->reject("over " + std::to_string(limits_.connectionsPerUser) +
                           " connections of one user");
        return;
    }
    ++count;
    connections_.emplace(connection.get(), connection);
    connection->read();
}

bool Server::receive(Connection& connection, std::string_view packet) {
    if (!connection.takeToken())
        return connection.reject("a flood: over " + std::to_string(int(limits_.messagesPerSecond)) +
                                 " messages a second");
    Parsed parsed = parseMessage(packet);
    if (!parsed.message) return connection.reject(parsed.reason);
    if (auto* greeting = std::get_if<Hello>(&*parsed.message))
        return hello(connection, greeting->game);
    return event(connection, std::get<Event>(std::move(*parsed.message)));
}

Server::Game* Server::gameFor(Connection& connection, const std::string& id) {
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
        game.stored = game.accepted.lastSeq;
        found = games_.emplace(id, game).first;
    }
    Game& game = found->second;
    if (game.owner && game.owner != &connection) {
        connection.reject("game " + id + " is open on another connection");
        return nullptr;
    }
    if (!game.owner) {
        game.owner = &connection;
        game.brokenAt.reset(); // it is back
        connection.games.push_back({id});
    }
    return &game;
}

// A hello or a resend is answered with what is stored even when that was acked before.
void Server::askAck(Connection& connection, const std::string& id) {
    for (auto& touched : connection.games)
        if (touched.game == id) touched.acked = -1;
    markDirty(connection);
}

bool Server::hello(Connection& connection, const std::string& id) {
    if (!gameFor(connection, id)) return false;
    askAck(connection, id);
    scheduleFlush();
    return true;
}

bool Server::event(Connection& connection, Event event) {
    Game* game = gameFor(connection, event.game);
    if (!game) return false;
    const Judgement judgement = judge(game->accepted, event);
    if (judgement.verdict == Verdict::Reject) return connection.reject(judgement.reason);
    if (judgement.verdict == Verdict::Accept) {
        if (auto* start = std::get_if<StartEvent>(&event.body)) start->user = connection.user;
        game->accepted = judgement.next;
        pending_.push_back(std::move(event));
    } else {
        askAck(connection, event.game);
    }
    scheduleFlush();
    return true;
}

void Server::closed(Connection& connection) {
    if (--connectionsOfUser_[connection.uid] == 0) connectionsOfUser_.erase(connection.uid);
    eraseValue(dirty_, &connection);
    eraseValue(parked_, &connection);
    for (const auto& touched : connection.games) {
        auto found = games_.find(touched.game);
        if (found == games_.end() || found->second.owner != &connection) continue;
        Game& game = found->second;
        game.owner = nullptr;
        if (!stopping_ && game.accepted.lastSeq >= 1 && !game.accepted.ended) {
            game.brokenAt = nowMs();
            logLine(connection.who() + ": game " + touched.game + " ended without its end");
        }
        idle_.push_back(touched.game);
    }
    connection.dirty = false;
    auto self = connections_.find(&connection);
    if (self != connections_.end()) {
        // Its handlers may still hold it; the last of them frees it.
        auto keep = self->second;
        connections_.erase(self);
        asio::post(io_, [keep] {});
    }
    scheduleFlush();
}

void Server::markDirty(Connection& connection) {
    if (connection.dirty) return;
    connection.dirty = true;
    dirty_.push_back(&connection);
}

void Server::scheduleFlush() {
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
    const bool written = writeEvents() && markBroken();
    sendAcks();
    if (!written) {
        retry_.expires_after(limits_.retry);
        retry_.async_wait([this](boost::system::error_code error) {
            if (!error) flush();
        });
        return;
    }
    forgetIdleGames();
    for (Connection* connection : std::exchange(parked_, {}))
        connections_.at(connection)->read();
}

bool Server::storeFailed(const std::exception& error) {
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
        found->second.brokenAt.reset();
    }
    failing_ = false;
    return true;
}

void Server::sendAcks() {
    for (Connection* connection : dirty_) {
        connection->dirty = false;
        for (auto& touched : connection->games) {
            const auto found = games_.find(touched.game);
            if (found == games_.end()) continue;
            const Game& game = found->second;
            if (game.owner != connection || std::int64_t(game.stored) <= touched.acked) continue;
            touched.acked = game.stored;
            connection->send(game.stored);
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
        if (game.brokenAt || game.stored < game.accepted.lastSeq)
            kept.push_back(id);
        else
            games_.erase(found);
    }
    idle_ = std::move(kept);
}

void Server::stop() {
    stopping_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    acceptRetry_.cancel();
    writeEvents();
    std::vector<std::shared_ptr<Connection>> all;
    for (auto& [pointer, connection] : connections_)
        all.push_back(connection);
    for (auto& connection : all)
        connection->close();
}

} // namespace vclass
