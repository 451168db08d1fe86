// The class server's event loop: the games' socket, one connection a game process, the
// checks, the store's transactions and the acks that follow them.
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
    int connectionsPerUser = 5000;         // a class on one machine is one user, the class's
    double messagesPerSecond = 200;        // a connection's steady rate...
    double messagesBurst = 4000;           // ...and what it may send at once (a game's resends)
    std::size_t pendingEvents = 200000;    // kept unstored before the games are read no more
    std::chrono::milliseconds retry{1000}; // after a store failure
};

class Connection;

class Server {
  public:
    Server(boost::asio::io_context& io, Store& store, SeqPacketProtocol::acceptor acceptor,
           ServerLimits limits);
    ~Server();
    void start();
    // Stores what it can and closes every connection (on SIGTERM).
    void stop();

  private:
    friend class Connection;
    struct Game {
        GameProgress accepted; // including the events not yet stored
        std::uint32_t stored = 0;
        Connection* owner = nullptr;
        std::optional<std::int64_t> brokenAt; // to mark once what came before is stored
    };

    void accept();
    void admit(SeqPacketProtocol::socket socket);
    // The packet's verdict; false closes the connection (the reason is logged).
    bool receive(Connection& connection, std::string_view packet);
    bool hello(Connection& connection, const std::string& id);
    bool event(Connection& connection, Event event);
    Game* gameFor(Connection& connection, const std::string& id);
    void closed(Connection& connection);
    void scheduleFlush();
    void flush();
    void markDirty(Connection& connection);
    void askAck(Connection& connection, const std::string& id);
    bool writeEvents();
    bool markBroken();
    bool storeFailed(const std::exception& error);
    void sendAcks();
    void forgetIdleGames();
    bool backlogged() const;

    boost::asio::io_context& io_;
    Store& store_;
    SeqPacketProtocol::acceptor acceptor_;
    ServerLimits limits_;
    boost::asio::steady_timer retry_;
    boost::asio::steady_timer acceptRetry_;
    std::unordered_map<std::string, Game> games_;
    std::map<Connection*, std::shared_ptr<Connection>> connections_;
    std::unordered_map<unsigned, int> connectionsOfUser_;
    std::vector<Event> pending_;
    std::vector<Connection*> dirty_;  // connections with an ack to send
    std::vector<Connection*> parked_; // not read while the store is behind
    std::vector<std::string> idle_;   // games whose connection is gone, to forget when stored
    bool flushScheduled_ = false;
    bool failing_ = false;
    bool stopping_ = false;
};

} // namespace vclass
