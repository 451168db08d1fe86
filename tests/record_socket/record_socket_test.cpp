// The terminal's record socket against a listening socket of the test's own: hello and
// resend after every connection, acks that drop what they confirm, a connection a game,
// and a ring that fills without a server. Each case runs in a fresh process (the socket's
// state is the program's), on a clock the test moves.
#include "record/record.h"
#include "terminal/record_socket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// ---- What the socket takes from the rest of the device ------------------------------------

namespace {
std::int64_t clockNs = 0;
} // namespace

std::int64_t gameClockNs() {
    return clockNs;
}
void fail(const char* what) {
    throw std::runtime_error(what);
}
std::uint64_t deviceTimeOfDay() {
    return 1'798'246'800'123'000;
}
std::uint64_t deviceClockMs() {
    return std::uint64_t(clockNs / 1'000'000);
}

namespace {

using nlohmann::json;

// The test's end of the socket: a listener, and the connection it accepted last.
struct Server {
    std::string path;
    int listener = -1;
    int connection = -1;

    void listen() {
        listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
    }
    // Waits for the game's next connection (a failsafe timeout only, so a fault fails).
    void accept() {
        timeval limit{10, 0};
        setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (connection >= 0) close(connection);
        connection = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(connection, 0) << "no connection from the game";
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    json next() {
        char bytes[4096];
        const ssize_t length = recv(connection, bytes, sizeof bytes, 0);
        if (length <= 0) return json{{"type", length == 0 ? "closed" : "nothing"}};
        return json::parse(std::string(bytes, std::size_t(length)));
    }
    // What has come so far and not been read: its types and seqs ("hello", "answer 4").
    std::string waiting() {
        std::string seen;
        char bytes[4096];
        for (;;) {
            const ssize_t length = recv(connection, bytes, sizeof bytes, MSG_DONTWAIT);
            if (length == 0) return seen + "closed";
            if (length < 0) return seen;
            const json m = json::parse(std::string(bytes, std::size_t(length)));
            seen += std::string(m.at("type")) +
                    (m.contains("seq") ? " " + std::to_string(int(m.at("seq"))) : "") + ", ";
        }
    }
    void ack(int seq) {
        const std::string text = "{\"ack\":" + std::to_string(seq) + "}";
        ASSERT_EQ(send(connection, text.data(), text.size(), 0), ssize_t(text.size()));
    }
    void hangUp() {
        close(connection);
        connection = -1;
    }
};

class RecordSocket : public ::testing::Test {
  protected:
    Server server;
    void SetUp() override {
        server.path = (std::filesystem::temp_directory_path() /
                       ("veltrano-record-" + std::to_string(getpid()) + ".sock"))
                          .string();
        std::filesystem::remove(server.path);
    }
    void TearDown() override { std::filesystem::remove(server.path); }
};

void answer(bool right) {
    recordQuestionAsked();
    recordAnswerJudged(Text40("Wyoming"), Text40("Yipping Yoda"), Text40(right ? "Cheyenne" : "x"),
                       right, right ? 1 : 0, false);
}

// The end of a case's process: its failed checks on standard error, where the death test
// shows them, and an exit status that says whether there were any.
[[noreturn]] void exitWithChecks() {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i)
        std::fprintf(stderr, "%s\n", result->GetTestPartResult(i).message());
    std::exit(result->Failed() ? 1 : 0);
}

// Each case in a process of its own, as the socket's state is the program's.
#define IN_FRESH_PROCESS(body)                                                                     \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            [&] { body; }();                                                                       \
            exitWithChecks();                                                                      \
        },                                                                                         \
        ::testing::ExitedWithCode(0), "")

TEST_F(RecordSocket, NothingWithoutClass) {
    IN_FRESH_PROCESS({
        recordGameStarted(Text40("Ann"));
        answer(true);
        short events = 0;
        EXPECT_EQ(recordSocketWaitFd(events), -1);
        EXPECT_EQ(recordSocketRetryNs(), -1);
    });
}

TEST_F(RecordSocket, HelloAndWhatIsUnconfirmedAfterEveryConnection) {
    IN_FRESH_PROCESS({
        server.listen();
        ASSERT_TRUE(recordOpen(server.path.c_str()));
        recordGameStarted(Text40("Ann"));
        server.accept();
        const json hello = server.next();
        EXPECT_EQ(hello.at("type"), "hello");
        const json start = server.next();
        EXPECT_EQ(start.at("type"), "start");
        EXPECT_EQ(start.at("game"), hello.at("game"));
        answer(true);
        answer(false);
        answer(true);
        EXPECT_EQ(server.waiting(), "answer 2, answer 3, answer 4, ");
        server.ack(2);
        recordSocketService(); // the ack is read while the game waits for a key
        server.hangUp();
        recordSocketService(); // the hang-up is seen; the next attempt is a second away
        EXPECT_EQ(recordSocketRetryNs(), clockNs + 1'000'000'000);
        answer(false); // kept, not sent
        clockNs += 1'000'000'000;
        recordSocketService();
        server.accept();
        EXPECT_EQ(server.waiting(), "hello, answer 3, answer 4, answer 5, ");
        server.ack(5);
        recordSocketService();
        recordGameEnded(false);
        EXPECT_EQ(server.waiting(), "end 6, ");
    });
}

TEST_F(RecordSocket, EachGameOnAConnectionOfItsOwn) {
    IN_FRESH_PROCESS({
        server.listen();
        ASSERT_TRUE(recordOpen(server.path.c_str()));
        recordGameStarted(Text40("Ann"));
        server.accept();
        const std::string first = server.next().at("game");
        EXPECT_EQ(server.waiting(), "start 1, ");
        recordContestDecided(true);
        recordGameEnded(true);
        EXPECT_EQ(server.waiting(), "contest 2, end 3, ");
        recordGameStarted(Text40("Ann")); // the first game is not confirmed yet: this waits
        EXPECT_EQ(server.waiting(), "");
        server.ack(3);
        recordSocketService();
        EXPECT_EQ(server.waiting(), "closed");
        server.accept();
        const json hello = server.next();
        EXPECT_EQ(hello.at("type"), "hello");
        EXPECT_NE(hello.at("game"), first);
        EXPECT_EQ(server.waiting(), "start 1, ");
    });
}

TEST_F(RecordSocket, AFullRingKeepsTheGameUpToItsFirstLostMessage) {
    IN_FRESH_PROCESS({
        ASSERT_TRUE(recordOpen(server.path.c_str()));
        recordGameStarted(Text40("Ann"));
        for (int i = 0; i < 600; ++i)
            answer(i % 2 == 0);
        server.listen();
        clockNs += 1'000'000'000;
        recordSocketService();
        server.accept();
        EXPECT_EQ(server.next().at("type"), "hello");
        EXPECT_EQ(server.next().at("type"), "start");
        // More than the socket's buffer holds: the rest goes as the game finds room again.
        int last = 1;
        for (int stalls = 0; last < 512 && stalls < 2;) {
            const std::string seen = server.waiting();
            stalls = seen.empty() ? stalls + 1 : 0;
            for (std::size_t at = 0; (at = seen.find("answer ", at)) != std::string::npos;) {
                const int seq = std::stoi(seen.substr(at + 7));
                EXPECT_EQ(seq, last + 1);
                last = seq;
                at += 7;
            }
            recordSocketService();
        }
        EXPECT_EQ(last, 512);
        server.ack(512);
        recordSocketService();
        answer(true); // the game records nothing after a message it lost
        EXPECT_EQ(server.waiting(), "");
        recordGameStarted(Text40("Ann")); // a new game is recorded again
        server.accept();
        EXPECT_EQ(server.waiting(), "hello, start 1, ");
    });
}

} // namespace
