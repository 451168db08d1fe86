// The class server's event loop: the games' senders (a game process on the socket, a page
// on a WebSocket), the checks, the store's transactions and the acks that follow them.
#pragma once

#include "class/games/checks.h"
#include "class/store/store.h"

#include <boost/asio.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vclass {

// A Unix socket of packets (SOCK_SEQPACKET), which Asio has for the generic family only.
struct SeqPacketProtocol {
    using endpoint = boost::asio::local::basic_endpoint<SeqPacketProtocol>;
    using socket = boost::asio::basic_seq_packet_socket<SeqPacketProtocol>;
    using acceptor = boost::asio::basic_socket_acceptor<SeqPacketProtocol>;
    int type() const { return SOCK_SEQPACKET; }
    int protocol() const { return 0; }
    int family() const { return AF_UNIX; }
};

struct ServerLimits {
    int connectionsPerUser = 5000;    // a class on one machine is one user, the class's
    double messagesPerSecond = 200;   // a connection's steady rate...
    double messagesBurst = 4000;      // ...and what it may send at once (a game's resends)
    double pageMessagesPerSecond = 5; // the same for a page, one game a connection
    double pageMessagesBurst = 1000;
    std::size_t pendingEvents = 200000;    // kept unstored before the games are read no more
    std::chrono::milliseconds retry{1000}; // after a store failure
};

class Server;

// One sender of games' messages, whatever carries them: the server reads its messages one
// at a time through Server::receive and answers each of its games with acks.
class Peer : public std::enable_shared_from_this<Peer> {
  public:
    // `paced`: the game's pauses are checked on this sender's answers (a page's).
    Peer(Server& server, std::string user, bool paced);
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    virtual void sendAck(std::uint32_t ack) = 0;
    // Ends the connection; the first call tells the server (Server::closed).
    virtual void close() = 0;
    // Reads again after the server stopped reading while its store was behind.
    virtual void resume() = 0;
    virtual std::string who() const = 0;

    // Logs why a message is not taken and tells the sender where it can; always false,
    // and the caller closes the connection.
    bool reject(const std::string& reason);
    // A token bucket: a game sends a few messages a minute, and its resends at once.
    bool takeToken();

    // The games this sender has spoken for, in order, and the last ack each was sent;
    // `held` is the seq up to which a page's messages were kept while away.
    struct Touched {
        std::string game;
        std::int64_t acked = -1;
        std::uint32_t held = 0;
    };
    std::vector<Touched> games;
    const std::string user;
    const bool paced;
    bool dirty = false;

  protected:
    // Says why to the sender, when its transport can.
    virtual void refused(const std::string&) {}
    Server& server_;

  private:
    double tokens_;
    std::chrono::steady_clock::time_point refilled_;
};

class Server {
  public:
    Server(boost::asio::io_context& io, Store& store, SeqPacketProtocol::acceptor acceptor,
           ServerLimits limits);
    ~Server();
    void start();
    // Stores what it can and closes every connection (on SIGTERM).
    void stop();

    // A sender from another transport joins, and leaves through closed().
    void admit(const std::shared_ptr<Peer>& peer);
    void closed(Peer& peer);
    // The message's verdict; false closes the connection (the reason is logged).
    bool receive(Peer& peer, std::string_view packet);
    // Whether to stop reading a sender for now (the store is behind); park() hands it
    // back to resume once the store has caught up.
    bool backlogged() const;
    void park(Peer& peer);
    const ServerLimits& limits() const { return limits_; }
    bool stopping() const { return stopping_; }

  private:
    friend class Connection;
    struct Game {
        GameProgress accepted; // including the events not yet stored
        std::uint32_t stored = 0;
        Peer* owner = nullptr;
        std::optional<std::int64_t> brokenAt; // to mark once what came before is stored
        Pace pace;                            // a page's answers, for the game's pauses
    };

    void accept();
    void admitSocket(SeqPacketProtocol::socket socket);
    void socketClosed(unsigned uid);
    bool hello(Peer& peer, const Hello& greeting);
    bool event(Peer& peer, Event event);
    std::string paceFault(Peer& peer, Game& game, const Event& event) const;
    Game* gameFor(Peer& peer, const std::string& id);
    void scheduleFlush();
    void flush();
    void markDirty(Peer& peer);
    void askAck(Peer& peer, const std::string& id);
    bool writeEvents();
    bool markBroken();
    bool storeFailed(const std::exception& error);
    void sendAcks();
    void forgetIdleGames();

    boost::asio::io_context& io_;
    Store& store_;
    SeqPacketProtocol::acceptor acceptor_;
    ServerLimits limits_;
    boost::asio::steady_timer retry_;
    boost::asio::steady_timer acceptRetry_;
    std::unordered_map<std::string, Game> games_;
    std::map<Peer*, std::shared_ptr<Peer>> connections_;
    std::unordered_map<unsigned, int> connectionsOfUser_;
    std::vector<Event> pending_;
    std::vector<Peer*> dirty_;      // senders with an ack to send
    std::vector<Peer*> parked_;     // not read while the store is behind
    std::vector<std::string> idle_; // games whose connection is gone, to forget when stored
    bool flushScheduled_ = false;
    bool failing_ = false;
    bool stopping_ = false;
};

} // namespace vclass
