// A page's connection on the server's loop, with a stand-in for the WebSocket: the same
// store and acks as a game's socket, the address in front of the page's id, the pauses,
// and a refusal said to the page while the other pupils go on.
#include "class/games/page_games.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace vclass {
namespace {

using nlohmann::json;

// A store in memory that keeps every event it is given, once.
class KeepingStore : public Store {
  public:
    void append(const std::vector<Event>& events) override {
        for (const Event& e : events)
            if (e.seq > stored[e.game]) events_.push_back(e), stored[e.game] = e.seq;
    }
    std::optional<GameProgress> progress(const std::string& game) override {
        std::optional<GameProgress> p;
        for (const Event& e : events_)
            if (e.game == game) p = judge(p.value_or(freshGame), e).next;
        return p;
    }
    void markBroken(const std::string&, std::int64_t) override {}
    std::vector<GameRow> games(const GameFilter&) override { return {}; }
    void eachAnswer(const GameFilter&, const std::function<void(const AnswerRow&)>&) override {}
    std::vector<PupilRow> pupils(const GameFilter&) override { return {}; }
    std::vector<MissRow> misses(const GameFilter&, int, int) override { return {}; }
    std::vector<GameRow> playing() override { return {}; }
    int countGames(const GameFilter&) override { return 0; }
    int forget(const GameFilter&) override { return 0; }
    bool waitForChange(int) override { return false; }

    std::vector<Event> events_;
    std::map<std::string, std::uint32_t> stored;
};

// One page's end: what the server sent it, and whether it closed the connection.
struct Page {
    std::vector<json> received;
    bool closed = false;
    std::shared_ptr<PagePeer> peer;

    // The server keeps a page's callbacks until it drops the page: it is dropped here, while
    // they still have somewhere to write (a test's pages go before its server does).
    ~Page() {
        if (peer) peer->close();
    }

    void open(Server& server, const std::string& address) {
        peer =
            openPage(server, {[this](std::string text) { received.push_back(json::parse(text)); },
                              [this] { closed = true; }, address});
    }
    long lastAck() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->contains("ack")) return it->at("ack").get<long>();
        return -1;
    }
};

const std::string game1(32, 'a'), game2(32, 'b');

std::string hello(const std::string& game, int held) {
    return json{{"v", 1}, {"type", "hello"}, {"game", game}, {"held", held}}.dump();
}

std::string start(const std::string& game) {
    return json{{"v", 1},
                {"type", "start"},
                {"game", game},
                {"seq", 1},
                {"at", 1000},
                {"name", "Ann"},
                {"from", "0123456789abcdef0123456789abcdef"}}
        .dump();
}

// The seq-th message: a right answer, `at` ms into the game.
std::string climb(const std::string& game, int seq, std::int64_t at) {
    return json{
        {"v", 1},        {"type", "answer"}, {"game", game},           {"seq", seq},
        {"at", at},      {"state", "Ohio"},  {"opponent", "Evil Eye"}, {"answer", "Columbus"},
        {"right", true}, {"ms", 900},        {"level", seq - 1},       {"contest", false}}
        .dump();
}

class PageGamesTest : public ::testing::Test {
  protected:
    PageGamesTest()
        : path_(std::filesystem::temp_directory_path() /
                ("veltrano-page-test-" + std::to_string(getpid()) + ".sock")),
          server_(io_, store, SeqPacketProtocol::acceptor(io_, SeqPacketProtocol::endpoint(path_)),
                  ServerLimits{}) {}
    ~PageGamesTest() override {
        server_.stop();
        std::filesystem::remove(path_);
    }
    // Runs the loop's turn: the checks, the transaction, the acks.
    void turn() {
        io_.restart();
        io_.poll();
    }

    KeepingStore store;
    boost::asio::io_context io_;
    std::filesystem::path path_;

  public:
    Server server_;
};

TEST_F(PageGamesTest, KeptMessagesAreStoredOnceAndTheAddressIsTheServers) {
    Page page;
    page.open(server_, "192.0.2.7");
    // Kept while away: three messages at the game's pace, sent at once.
    page.peer->message(hello(game1, 3));
    page.peer->message(start(game1));
    page.peer->message(climb(game1, 2, 5000));
    page.peer->message(climb(game1, 3, 9000));
    turn();
    EXPECT_EQ(page.lastAck(), 3);
    // The connection drops before the ack; the next one sends it all again.
    page.peer->ended();
    turn();
    Page again;
    again.open(server_, "192.0.2.7");
    again.peer->message(hello(game1, 3));
    again.peer->message(start(game1));
    again.peer->message(climb(game1, 2, 5000));
    again.peer->message(climb(game1, 3, 9000));
    again.peer->message(climb(game1, 4, 13000)); // played now
    turn();
    EXPECT_EQ(again.lastAck(), 4);
    EXPECT_FALSE(again.closed);
    ASSERT_EQ(store.events_.size(), 4u);
    const auto& s = std::get<StartEvent>(store.events_[0].body);
    EXPECT_EQ(s.from, "192.0.2.7 0123456789abcdef0123456789abcdef");
    EXPECT_EQ(s.user, "web");
}

TEST_F(PageGamesTest, TooSoonIsRefusedInWordsAndTheOthersGoOn) {
    Page quick, other;
    quick.open(server_, "192.0.2.8");
    other.open(server_, "192.0.2.9");
    quick.peer->message(hello(game1, 0));
    other.peer->message(hello(game2, 0));
    quick.peer->message(start(game1));
    other.peer->message(start(game2));
    quick.peer->message(climb(game1, 2, 5000));
    // Played now and claimed at the game's pace, but not so on the server's clock.
    quick.peer->message(climb(game1, 3, 9000));
    other.peer->message(climb(game2, 2, 5000));
    turn();
    EXPECT_TRUE(quick.closed);
    ASSERT_FALSE(quick.received.empty());
    EXPECT_NE(quick.received.back().value("error", "").find("sooner than the game's pause"),
              std::string::npos)
        << quick.received.back().dump();
    EXPECT_FALSE(other.closed);
    EXPECT_EQ(other.lastAck(), 2);
    EXPECT_EQ(store.stored[game1], 2u);

    // A page's own id must be its own kind of word: not an address of its choosing.
    Page forger;
    forger.open(server_, "192.0.2.10");
    json forged = json::parse(start(std::string(32, 'c')));
    forged["from"] = "10.0.0.1";
    forger.peer->message(forged.dump());
    turn();
    EXPECT_TRUE(forger.closed);
    EXPECT_EQ(store.stored.count(std::string(32, 'c')), 0u);
}

TEST_F(PageGamesTest, AFloodFromOnePageIsRefused) {
    Page flood;
    flood.open(server_, "192.0.2.11");
    for (int i = 0; i < 1200 && !flood.closed; ++i)
        flood.peer->message(hello(game1, 0));
    EXPECT_TRUE(flood.closed);
    EXPECT_NE(flood.received.back().value("error", "").find("flood"), std::string::npos);
}

} // namespace
} // namespace vclass
