// Pupils' pages at the game's pace against one veltrano-class serve on loopback: each a
// WebSocket on class/games speaking the page's protocol (hello, start, an answer every
// pause and a bit, acks). Measures the time from an answer sent to its ack, the server's
// CPU and memory, and the connections held. Bounded: at most 20,000 pupils and 600 s.
#include "content/question_bank.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Filled once in main from the command line, then held by reference in each Pupil and in the
// TeacherFeed, so it must outlive them both and not change once the event loop runs. A port left
// empty makes main print the usage.
struct Options {
    std::string host = "127.0.0.1", port;
    int pupils = 1000;
    double seconds = 60; // the measured stretch, after every pupil has connected
    double rampSeconds = 10;
    int paceMs = 4000; // between two answers: the game's pause and a pupil's typing
    int serverPid = 0;
    std::string teacherCookie; // with it, the teacher's feed is read and timed
};

// Milliseconds since the epoch, for the "at" field of the messages. Latencies are taken from the
// steady Clock instead, because the system clock can be set back or forward during a run.
std::int64_t wallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The server's CPU time (utime + stime) in seconds, and its resident memory in kB.
double serverCpu(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    // Starts past the ") " and runs one step beyond the last character, so that the final field is
    // pushed too although no space follows it.
    for (std::size_t i = close + 2; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += line[i];
        }
    }
    if (fields.size() < 13) return 0;
    // fields[0] is the state, field 3 in proc's own count, so utime (14) is fields[11] and stime
    // (15) is fields[12]. Both are in clock ticks: 250 ticks at 100 a second come to 2.5 s.
    return double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

long serverRssKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    // A process that has gone, or a status without the line, gives 0, which leaves the maximum
    // kept in main as it was.
    return 0;
}

// One instance is shared by all pupils and the teacher's feed. It needs no lock, since every
// handler runs on the single thread that calls io.run().
struct Totals {
    std::vector<double> storeMs; // answer sent to its ack, in the measured stretch
    // The measured answers' sending and acks, and when the teacher's feed brought news.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> acked;
    std::vector<Clock::time_point> feedEvents;
    long answers = 0, refused = 0, dropped = 0, open = 0;
    // Switched on and off by the phase timer in main. Each answer copies it when it is sent, so an
    // answer belongs to the stretch it was sent in, whenever its ack comes.
    bool measuring = false;
};

std::string hexId(std::mt19937_64& random) {
    // Two 64-bit numbers of 16 hex digits each, zero-padded, and the closing null: 33 bytes.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", (unsigned long long)random(),
                  (unsigned long long)random());
    return text;
}

// One pupil's page: its WebSocket, its game, its next answer on a timer.
class Pupil : public std::enable_shared_from_this<Pupil> {
  public:
    // The generator is drawn from here and not kept, while options and totals stay as references.
    // The object must be owned by a shared_ptr before start() is called, as shared_from_this()
    // needs one.
    Pupil(asio::io_context& io, const Options& options, Totals& totals, std::mt19937_64& random)
        : io_(io), options_(options), totals_(totals), ws_(io), timer_(io), game_(hexId(random)),
          pageId_(hexId(random)), state_(int(random() % stateCount)) {}

    void start(const tcp::resolver::results_type& where) {
        // Each handler holds a shared_ptr to the pupil, here and in the methods below, so the
        // object lives as long as an operation on it is pending.
        auto self = shared_from_this();
        beast::get_lowest_layer(ws_).async_connect(
            where, [self](beast::error_code error, const tcp::endpoint&) {
                if (error) return self->fail();
                self->ws_.async_handshake(self->options_.host, "/class/games",
                                          [self](beast::error_code error) {
                                              if (error) return self->fail();
                                              // Counted after the WebSocket handshake and not
                                              // after the TCP connect, so a server that accepts
                                              // the connection but turns down the upgrade adds
                                              // nothing here.
                                              ++self->totals_.open;
                                              self->opened();
                                          });
            });
    }

  private:
    void opened() {
        // The hello goes first and the start queues behind it in the outbox. The start takes
        // sequence number 1, so the first answer is number 2; the start is not put in sent_, and
        // its ack therefore adds no time to the figures.
        send(json{{"v", 1}, {"type", "hello"}, {"game", game_}, {"held", 0}}.dump());
        send(json{{"v", 1},
                  {"type", "start"},
                  {"game", game_},
                  {"seq", ++seq_},
                  {"at", wallMs()},
                  {"name", "Pupil"},
                  {"from", pageId_}}
                 .dump());
        // Starts the read loop, which then runs beside the answers for as long as the connection
        // lasts. With a pace of 4000 ms and state 10, the first answer below comes after 2000 +
        // 370 = 2370 ms.
        read();
        // The first question comes after the start; the pupils' answers spread out.
        schedule(
            std::chrono::milliseconds(options_.paceMs / 2 + int(state_ * 37 % options_.paceMs)));
    }

    void schedule(Clock::duration after) {
        auto self = shared_from_this();
        timer_.expires_after(after);
        // Cancelling the timer gives an error here, but a wait that had already expired when
        // fail() cancelled it still arrives without one. The alive_ test stops that one from
        // answering on a dead connection.
        timer_.async_wait([self](beast::error_code error) {
            if (!error && self->alive_) self->answer();
        });
    }

    // Right up to level 49, then wrong and right in turn: the contest is never reached.
    void answer() {
        const bool right = level_ < 49;
        level_ = right ? level_ + 1 : level_ - 1;
        const StateCapital& asked = stateCapitals[state_];
        // Steps of seven lead through all the states before one repeats, provided that stateCount
        // is not a multiple of seven.
        state_ = (state_ + 7) % stateCount;
        const json message{{"v", 1},
                           {"type", "answer"},
                           {"game", game_},
                           {"seq", ++seq_},
                           {"at", wallMs()},
                           {"state", asked.state},
                           {"opponent", opponentNames[seq_ % opponentCount]},
                           {"answer", right ? asked.capital : "Springfield?"},
                           {"right", right},
                           {"ms", 1000},
                           {"level", level_},
                           {"contest", false}};
        // Noted before the message is queued, so the time measured includes any wait in the outbox
        // behind an earlier write.
        sent_.push_back({seq_, Clock::now(), totals_.measuring});
        send(message.dump());
        ++totals_.answers;
        // The next answer is timed from this one's sending and does not wait for its ack. A slow
        // server therefore meets the same load, and several answers may be unacknowledged at once.
        schedule(std::chrono::milliseconds(options_.paceMs));
    }

    void send(std::string text) {
        outbox_.push_back(std::move(text));
        // A WebSocket stream allows one write at a time. The message being written stays at the
        // front until it is done, so a size of 1 after the push means that no write was under way;
        // otherwise the handler in write() gets to this message in its turn.
        if (outbox_.size() == 1) write();
    }

    void write() {
        auto self = shared_from_this();
        ws_.async_write(asio::buffer(outbox_.front()),
                        [self](beast::error_code error, std::size_t) {
                            if (error) return self->fail();
                            // The message is taken out after its write has completed, and the next
                            // one is started from here. This keeps the messages in the order of
                            // their sequence numbers.
                            self->outbox_.erase(self->outbox_.begin());
                            if (!self->outbox_.empty()) self->write();
                        });
    }

    void read() {
        auto self = shared_from_this();
        ws_.async_read(buffer_, [self](beast::error_code error, std::size_t) {
            if (error) return self->fail();
            self->received(beast::buffers_to_string(self->buffer_.data()));
            // The message has been copied out by now. Without emptying the buffer, the next
            // message would be appended to this one and the two parsed as one text.
            self->buffer_.consume(self->buffer_.size());
            self->read();
        });
    }

    void received(const std::string& text) {
        // With exceptions turned off, a text that is not JSON gives a discarded value. That
        // contains neither key, so the message is passed over.
        const json reply = json::parse(text, nullptr, false);
        if (reply.contains("error")) {
            ++totals_.refused;
            std::fprintf(stderr, "refused: %s\n", text.c_str());
            return;
        }
        if (!reply.contains("ack")) return;
        const auto ack = reply["ack"].get<std::uint32_t>();
        const auto now = Clock::now();
        // An ack covers every number up to its own: with 5, 6 and 7 outstanding, an ack of 6
        // settles 5 and 6 and leaves 7. This relies on sent_ being in ascending order, as answer()
        // fills it.
        while (!sent_.empty() && sent_.front().seq <= ack) {
            if (sent_.front().measured) {
                totals_.storeMs.push_back(
                    std::chrono::duration<double, std::milli>(now - sent_.front().at).count());
                totals_.acked.emplace_back(sent_.front().at, now);
            }
            sent_.erase(sent_.begin());
        }
    }

    void fail() {
        // The read and a write can both fail when one connection breaks; the pupil is counted as
        // dropped once. Cancelling the timer then releases the reference its handler held.
        if (!alive_) return;
        alive_ = false;
        ++totals_.dropped;
        timer_.cancel();
    }

    // An answer still waiting for its ack, with the time it was queued and whether that fell in
    // the measured stretch.
    struct Sent {
        std::uint32_t seq;
        Clock::time_point at;
        bool measured;
    };
    asio::io_context& io_;
    const Options& options_;
    Totals& totals_;
    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::vector<std::string> outbox_;
    std::vector<Sent> sent_;
    std::string game_, pageId_;
    int state_, level_ = 0;
    // Raised before each use, and shared by the start message and the answers, so that the numbers
    // run on without a gap.
    std::uint32_t seq_ = 0;
    bool alive_ = true;
};

// The teacher's page's feed (Server-Sent Events on /teacher/events), read as Beast reads
// a body that never ends: each piece that carries data is news for the teacher.
class TeacherFeed : public std::enable_shared_from_this<TeacherFeed> {
  public:
    TeacherFeed(asio::io_context& io, const Options& options, Totals& totals)
        : options_(options), totals_(totals), stream_(io) {}

    void start(const tcp::resolver::results_type& where) {
        auto self = shared_from_this();
        stream_.async_connect(where, [self](beast::error_code error, const tcp::endpoint&) {
            if (error) return self->failed("connect", error);
            self->request_ = {beast::http::verb::get, "/teacher/events", 11};
            self->request_.set(beast::http::field::host, self->options_.host);
            self->request_.set(beast::http::field::cookie, self->options_.teacherCookie);
            self->request_.set(beast::http::field::accept, "text/event-stream");
            beast::http::async_write(self->stream_, self->request_,
                                     [self](beast::error_code error, std::size_t) {
                                         if (error) return self->failed("write", error);
                                         // The parser limits a body's size by default, and a feed
                                         // that stays open would in time reach that limit and end
                                         // in an error.
                                         self->parser_.body_limit(boost::none);
                                         self->readHeader();
                                     });
        });
    }

  private:
    void readHeader() {
        auto self = shared_from_this();
        beast::http::async_read_header(
            stream_, buffer_, parser_, [self](beast::error_code error, std::size_t) {
                if (error) return self->failed("header", error);
                // Another status is reported but does not end the reading; the run goes on for the
                // pupils' figures either way.
                if (self->parser_.get().result_int() != 200)
                    std::fprintf(stderr, "teacher's feed: %u\n", self->parser_.get().result_int());
                self->readSome();
            });
    }

    void readSome() {
        auto self = shared_from_this();
        // The parser writes into piece_ and moves these two fields on as it does, so both must be
        // set anew before every read.
        parser_.get().body().data = piece_;
        parser_.get().body().size = sizeof piece_;
        beast::http::async_read_some(
            stream_, buffer_, parser_, [self](beast::error_code error, std::size_t) {
                // size now holds the room left in the piece: 65536 less 65000 left means 536 bytes
                // came in.
                const std::size_t got = sizeof self->piece_ - self->parser_.get().body().size;
                // need_buffer means that the piece has been filled, which is usual with this body
                // type, so the data is used and the loop goes on.
                if (error && error != beast::http::error::need_buffer)
                    return self->failed("read", error);
                // A piece without a data field, such as a comment line sent to keep the connection
                // open, is not news. A piece with several counts once.
                if (std::string_view(self->piece_, got).find("data:") != std::string_view::npos)
                    self->totals_.feedEvents.push_back(Clock::now());
                self->readSome();
            });
    }

    // Ends the feed, since no further read is started, but not the run: the event loop goes on
    // with the pupils.
    void failed(const char* where, beast::error_code error) {
        std::fprintf(stderr, "teacher's feed, %s: %s\n", where, error.message().c_str());
    }

    const Options& options_;
    Totals& totals_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    beast::http::request<beast::http::empty_body> request_;
    beast::http::response_parser<beast::http::buffer_body> parser_;
    char piece_[65536];
};

// For each answer acked, the time from its sending to the teacher's next news after its ack.
std::vector<double> feedLatencies(Totals& totals) {
    // Sent at 100 ms and acked at 103, with news at 101 and 150: the search starts from the ack,
    // finds 150 and gives 50 ms. An answer with no news after its ack is left out.
    std::vector<double> latencies;
    std::sort(totals.feedEvents.begin(), totals.feedEvents.end());
    for (const auto& [sent, acked] : totals.acked) {
        const auto next =
            std::lower_bound(totals.feedEvents.begin(), totals.feedEvents.end(), acked);
        if (next != totals.feedEvents.end())
            latencies.push_back(std::chrono::duration<double, std::milli>(*next - sent).count());
    }
    return latencies;
}

// Sorts the caller's vector in place, which main relies on for the greatest value. The index is
// rounded down: 0.99 of 150 values is 148.5, so values[148]. The min keeps a p of 1 inside the
// vector.
double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

int usage() {
    std::fputs("Usage: page_load --port PORT [--pupils N] [--seconds S] [--ramp S] [--pace MS]"
               " [--server-pid PID] [--teacher-cookie NAME=VALUE]\n  the server on 127.0.0.1"
               " only\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    // Options come as pairs of name and value, hence the step of two. Text that is not a number
    // becomes 0, which the checks below turn down for the pupils, the seconds and the pace.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--port")
            options.port = value;
        else if (name == "--pupils")
            options.pupils = std::atoi(value.c_str());
        else if (name == "--seconds")
            options.seconds = std::atof(value.c_str());
        else if (name == "--ramp")
            options.rampSeconds = std::atof(value.c_str());
        else if (name == "--pace")
            options.paceMs = std::atoi(value.c_str());
        else if (name == "--server-pid")
            options.serverPid = std::atoi(value.c_str());
        else if (name == "--teacher-cookie")
            options.teacherCookie = value;
        else
            return usage();
    }
    if (options.port.empty() || options.pupils < 1 || options.pupils > 20000 ||
        options.seconds <= 0 || options.seconds + options.rampSeconds > 600 ||
        options.paceMs < 3300)
        return usage();
    // Each pupil holds a socket, and the usual soft limit on open files is far below 20,000. A
    // process may raise its soft limit up to the hard one without privileges.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    asio::io_context io;
    // Resolved once, before the loop runs, and used for every connection, so that name lookups add
    // nothing to the ramp.
    const auto where = tcp::resolver(io).resolve(options.host, options.port);
    Totals totals;
    std::mt19937_64 random(std::random_device{}());
    std::vector<std::shared_ptr<Pupil>> pupils;
    asio::steady_timer ramp(io);
    const auto started = Clock::now();
    // The pupils arrive over the ramp, as a class does, not in one burst.
    std::function<void(int)> arrive = [&](int next) {
        // The number that should have arrived by now, worked out from the time elapsed and not
        // from the count of ticks, so a late tick is made up for. Of 1000 pupils over 10 s, 251
        // are due at 2.5 s; the 1 added brings the first at once.
        const int due = std::min(options.pupils,
                                 int(double(options.pupils) *
                                     std::chrono::duration<double>(Clock::now() - started).count() /
                                     options.rampSeconds) +
                                     1);
        for (; next < due; ++next) {
            pupils.push_back(std::make_shared<Pupil>(io, options, totals, random));
            pupils.back()->start(where);
        }
        if (next >= options.pupils) return;
        ramp.expires_after(std::chrono::milliseconds(10));
        // The count reached is captured by value, as this call's parameter is gone when the timer
        // fires. The other captures are main's variables, which outlive io.run().
        ramp.async_wait([&, next](beast::error_code) { arrive(next); });
    };
    arrive(0);
    std::shared_ptr<TeacherFeed> feed;
    if (!options.teacherCookie.empty()) {
        feed = std::make_shared<TeacherFeed>(io, options, totals);
        feed->start(where);
    }

    asio::steady_timer phase(io);
    double cpuStart = 0, measuredStart = 0;
    long rssMax = 0;
    asio::steady_timer sampler(io);
    std::function<void()> sample = [&] {
        // Sampled from the very start, so the maximum includes the ramp as well as the measured
        // stretch.
        if (options.serverPid) rssMax = std::max(rssMax, serverRssKb(options.serverPid));
        sampler.expires_after(std::chrono::milliseconds(500));
        sampler.async_wait([&](beast::error_code error) {
            if (!error) sample();
        });
    };
    sample();
    // One timer serves three stretches in turn: the ramp and 5 s to settle, the measured seconds,
    // and 2 s for late acks. With the defaults they end at 15, 75 and 77 s.
    phase.expires_after(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.rampSeconds + 5)));
    phase.async_wait([&](beast::error_code) {
        totals.measuring = true;
        cpuStart = options.serverPid ? serverCpu(options.serverPid) : 0;
        measuredStart = std::chrono::duration<double>(Clock::now() - started).count();
        phase.expires_after(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options.seconds)));
        phase.async_wait([&](beast::error_code) {
            totals.measuring = false;
            // The last answers' acks, then the end.
            phase.expires_after(std::chrono::seconds(2));
            // The reads and the sampler renew themselves without end, so io.run() would not return
            // without this stop.
            phase.async_wait([&](beast::error_code) { io.stop(); });
        });
    });
    io.run();

    // Takes off the time before the measured stretch and the 2 s after it: with the defaults, 77 -
    // 15 - 2 = 60 s.
    const double wall =
        std::chrono::duration<double>(Clock::now() - started).count() - measuredStart - 2;
    const double cpu = options.serverPid ? serverCpu(options.serverPid) - cpuStart : 0;
    const std::size_t stored = totals.storeMs.size();
    const double p50 = percentile(totals.storeMs, 0.50), p99 = percentile(totals.storeMs, 0.99);
    // The last value is the greatest because percentile() has just sorted the vector, so this must
    // stay below those calls.
    const double most = totals.storeMs.empty() ? 0.0 : totals.storeMs.back();
    std::vector<double> teacher = feedLatencies(totals);
    char teacherP99[32] = "not read";
    // With no latencies the format itself is "no news", which has no conversion, and printf
    // ignores the number passed with it.
    if (!options.teacherCookie.empty())
        std::snprintf(teacherP99, sizeof teacherP99, teacher.empty() ? "no news" : "%.0f",
                      percentile(teacher, 0.99));
    // One row of a Markdown table, so that runs with different numbers of pupils can be set under
    // one another. The memory is turned from kB into MB here.
    std::printf("| %d | %ld | %zu | %.1f | %.1f | %.1f | %s | %.0f %% | %.1f | %ld | %ld |\n",
                options.pupils, totals.open - totals.dropped, stored, p50, p99, most, teacherP99,
                100 * cpu / wall, double(rssMax) / 1024, totals.refused, totals.dropped);
    return 0;
}
