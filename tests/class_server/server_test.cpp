// The class server's loop against a store in memory that can be made to fail: acks only
// after a commit, resends, breaks, rejections that close one connection only, and limits.
#include "class/games/server.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vclass {
namespace {

using nlohmann::json;

// A store in memory; `failing` makes every write throw, as a full disk does.
class MemoryStore : public Store {
  public:
    void append(const std::vector<Event>& events) override {
        std::lock_guard lock(mutex_);
        ++attempts_;
        changed_.notify_all();
        if (failing) throw StoreError("disk full");
        for (const Event& e : events)
            if (!seqs_[e.game].contains(e.seq)) events_.push_back(e), seqs_[e.game].insert(e.seq);
    }
    // Where a game stands, by the checks' own rules over what is stored.
    std::optional<GameProgress> progress(const std::string& game) override {
        std::lock_guard lock(mutex_);
        std::optional<GameProgress> p;
        for (const Event& e : events_)
            if (e.game == game) p = judge(p.value_or(freshGame), e).next;
        return p;
    }
    void markBroken(const std::string& game, std::int64_t) override {
        std::lock_guard lock(mutex_);
        if (failing) throw StoreError("disk full");
        broken_.push_back(game);
        changed_.notify_all();
    }
    std::vector<GameRow> games(const GameFilter&) override { return {}; }
    void eachAnswer(const GameFilter&, const std::function<void(const AnswerRow&)>&) override {}
    std::vector<PupilRow> pupils(const GameFilter&) override { return {}; }
    std::vector<MissRow> misses(const GameFilter&, int, int) override { return {}; }
    std::vector<GameRow> playing() override { return {}; }
    int countGames(const GameFilter&) override { return 0; }
    int forget(const GameFilter&) override { return 0; }
    bool waitForChange(int) override { return false; }

    // Waits until `holds` is true of the store (a failing test ends at the ctest timeout).
    template <typename F> void waitUntil(F holds) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holds(*this); });
    }
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::atomic<bool> failing = false;
    int attempts_ = 0;
    std::vector<std::string> broken_;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::map<std::string, std::set<std::uint32_t>> seqs_;
};

// A game's end of the socket, blocking as a test wants it.
class Client {
  public:
    explicit Client(const std::string& path) : fd_(socket(AF_UNIX, SOCK_SEQPACKET, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~Client() { ::close(fd_); }
    void send(const std::string& packet) {
        ASSERT_EQ(::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL), ssize_t(packet.size()));
    }
    // The next packet; "" when the server closed the connection.
    std::string receive() {
        char buffer[256];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, std::size_t(n)) : "";
    }
    long ack() {
        const std::string packet = receive();
        if (packet.empty()) return -1;
        return json::parse(packet).at("ack").get<long>();
    }
    // Whether a packet waits now: for "nothing was acked" once the server has moved on.
    bool pending() {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

std::string id(int n) {
    char text[33];
    std::snprintf(text, sizeof text, "%032x", n);
    return text;
}

std::string hello(const std::string& game) {
    return json{{"v", 1}, {"type", "hello"}, {"game", game}}.dump();
}

std::string start(const std::string& game, const char* name = "Ann") {
    return json{{"v", 1},     {"type", "start"}, {"game", game}, {"seq", 1},
                {"at", 1000}, {"name", name},    {"from", ""}}
        .dump();
}

// The seq-th message: a right answer that climbs to level seq - 1.
std::string climb(const std::string& game, int seq) {
    return json{
        {"v", 1},           {"type", "answer"}, {"game", game},           {"seq", seq},
        {"at", 1000 + seq}, {"state", "Ohio"},  {"opponent", "Evil Eye"}, {"answer", "Columbus"},
        {"right", true},    {"ms", 900},        {"level", seq - 1},       {"contest", false}}
        .dump();
}

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/veltrano-server-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path = folder_ + "/class.sock";
    }
    void run(ServerLimits limits = {}) {
        limits.retry = std::chrono::milliseconds(5);
        SeqPacketProtocol::acceptor acceptor(io_, SeqPacketProtocol::endpoint(path));
        server_ = std::make_unique<Server>(io_, store, std::move(acceptor), limits);
        server_->start();
        thread_ = std::thread([this] { io_.run(); });
    }
    void TearDown() override {
        if (thread_.joinable()) {
            boost::asio::post(io_, [this] {
                server_->stop();
                io_.stop();
            });
            thread_.join();
        }
        std::filesystem::remove_all(folder_);
    }

    MemoryStore store;
    std::string path;

  private:
    std::string folder_;
    boost::asio::io_context io_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

TEST_F(ServerTest, AcksWhatIsStoredAndResendsAreAckedAgain) {
    run();
    Client game(path);
    game.send(hello(id(1)));
    EXPECT_EQ(game.ack(), 0);
    game.send(start(id(1)));
    EXPECT_EQ(game.ack(), 1);
    game.send(climb(id(1), 2));
    game.send(climb(id(1), 3));
    long acked = game.ack();
    if (acked == 2) acked = game.ack(); // the two may come in one transaction or two
    EXPECT_EQ(acked, 3);
    game.send(climb(id(1), 3)); // a resend after a lost ack
    EXPECT_EQ(game.ack(), 3);
    const auto events = store.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<StartEvent>(events[0].body).user, getpwuid(getuid())->pw_name);
}

TEST_F(ServerTest, AForgedMessageClosesItsConnectionOnly) {
    run();
    Client honest(path), forger(path);
    honest.send(start(id(1)));
    EXPECT_EQ(honest.ack(), 1);
    const std::string forged[] = {
        std::string(3000, '{'),
        "not json",
        climb(id(2), 1),
        start(id(1)),
    };
    for (const std::string& packet : forged) {
        Client bad(path);
        bad.send(packet);
        EXPECT_EQ(bad.receive(), "") << packet.substr(0, 40);
    }
    // A level that does not follow, after a good start.
    forger.send(start(id(3)));
    EXPECT_EQ(forger.ack(), 1);
    std::string jump = climb(id(3), 2);
    jump.replace(jump.find("\"level\":1"), 9, "\"level\":7");
    forger.send(jump);
    EXPECT_EQ(forger.receive(), "");
    honest.send(climb(id(1), 2));
    EXPECT_EQ(honest.ack(), 2);
    store.waitUntil([&](MemoryStore& s) { return s.broken_.size() == 1; });
    EXPECT_EQ(store.broken_[0], id(3)); // the forger's game, cut off, is a break
}

TEST_F(ServerTest, NothingIsAckedThatIsNotStored) {
    run();
    Client game(path);
    game.send(start(id(1)));
    EXPECT_EQ(game.ack(), 1);
    store.failing = true;
    for (int seq = 2; seq <= 6; ++seq)
        game.send(climb(id(1), seq));
    // Two failed writes: the loop has turned past the first, whose acks would have gone.
    store.waitUntil([](MemoryStore& s) { return s.attempts_ >= 3; });
    EXPECT_FALSE(game.pending());
    EXPECT_EQ(store.events().size(), 1u);
    store.failing = false;
    long acked = 0;
    while (acked < 6 && acked >= 0)
        acked = game.ack();
    EXPECT_EQ(acked, 6);
    EXPECT_EQ(store.events().size(), 6u);
}

TEST_F(ServerTest, AGameGoneWithoutItsEndIsABreak) {
    run();
    {
        Client game(path);
        game.send(start(id(1)));
        game.send(climb(id(1), 2));
        long acked = game.ack();
        if (acked == 1) acked = game.ack();
        EXPECT_EQ(acked, 2);
    }
    store.waitUntil([](MemoryStore& s) { return !s.broken_.empty(); });
    EXPECT_EQ(store.broken_[0], id(1));
    // It comes back where it was: its hello is acked with what is stored.
    Client again(path);
    again.send(hello(id(1)));
    EXPECT_EQ(again.ack(), 2);
    again.send(climb(id(1), 3));
    EXPECT_EQ(again.ack(), 3);
}

TEST_F(ServerTest, AFloodAndTooManyConnectionsAreRefused) {
    ServerLimits limits;
    limits.messagesBurst = 50;
    limits.messagesPerSecond = 1;
    limits.connectionsPerUser = 3;
    run(limits);
    Client flood(path);
    bool closed = false;
    for (int i = 0; i < 10000 && !closed; ++i) {
        if (::send(flood.fd(), hello(id(9)).data(), hello(id(9)).size(), MSG_NOSIGNAL) < 0)
            closed = true;
    }
    while (!closed && !flood.receive().empty()) {
    }
    EXPECT_TRUE(closed || flood.receive().empty());
    // The flood's connection is gone: three of one user are taken, the fourth is closed.
    Client a(path), b(path), c(path), d(path);
    EXPECT_EQ(d.receive(), "");
    for (Client* client : {&a, &b, &c}) {
        client->send(hello(id(1 + client->fd())));
        EXPECT_EQ(client->ack(), 0);
    }
}

} // namespace
} // namespace vclass
