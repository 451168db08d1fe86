// A stand-in for the class server's HTTP side in the teacher's page's tests: the games'
// socket and the store as `serve` runs them, and over loopback HTTP the web files and the
// teacher's data, with the page's headers. It has no sign-in: tests only, on 127.0.0.1.
// Usage: teacher_standin STORE SOCKET WEB_DIR; prints "port N" once it listens.
#include "class/games/server.h"
#include "class/teacher/pages.h"

#include <array>
#include <boost/beast.hpp>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

const char* typeOf(const std::string& path) {
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".webmanifest") return "application/manifest+json";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    return "application/octet-stream";
}

void pageHeaders(http::response_header<>& header) {
    header.set("Content-Security-Policy",
               "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
               "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; "
               "base-uri 'none'; form-action 'none'");
    header.set("X-Content-Type-Options", "nosniff");
    header.set(http::field::cache_control, "no-cache");
}

class Session : public vclass::http::EventStream, public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, vclass::TeacherPages& pages, std::string web)
        : stream_(std::move(socket)), pages_(pages), web_(std::move(web)) {}
    void start() { read(); }

    void send(std::string_view event, std::string_view data) override {
        if (closed_) return;
        queue_.push_back("event: " + std::string(event) + "\ndata: " + std::string(data) + "\n\n");
        if (queue_.size() > 64) return close(); // a page that reads no more
        if (queue_.size() == 1) writeQueued();
    }
    bool open() const override { return !closed_; }

  private:
    void read() {
        request_ = {};
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (!error) self->answer();
                         });
    }

    void answer() {
        const std::string target(request_.target());
        if (vclass::TeacherPages::isFeed(target)) return openFeed();
        auto response = std::make_shared<http::response<http::string_body>>(http::status::ok,
                                                                            request_.version());
        pageHeaders(response->base());
        if (auto reply = pages_.get(target)) {
            response->result(reply->status);
            response->set(http::field::content_type, reply->type);
            if (!reply->disposition.empty())
                response->set(http::field::content_disposition, reply->disposition);
            response->body() = std::move(reply->body);
        } else if (auto file = staticFile(target)) {
            response->set(http::field::content_type, typeOf(file->first));
            response->body() = std::move(file->second);
        } else {
            response->result(http::status::not_found);
        }
        response->keep_alive(request_.keep_alive());
        response->prepare_payload();
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                if (!error && response->keep_alive()) self->read();
            });
    }

    std::optional<std::pair<std::string, std::string>> staticFile(std::string path) {
        path = path.substr(0, path.find('?'));
        if (path.find("..") != std::string::npos) return std::nullopt;
        if (path == "/") path = "/index.html";
        if (path == "/teacher" || path == "/teacher/") path = "/teacher/index.html";
        std::ifstream in(web_ + path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return std::pair{path, text.str()};
    }

    void openFeed() {
        auto header = std::make_shared<std::string>(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n\r\n");
        net::async_write(stream_, net::buffer(*header),
                         [self = shared_from_this(), header](beast::error_code error, std::size_t) {
                             if (error) return;
                             self->pages_.subscribe(self);
                             self->holdFeed();
                         });
    }

    // The feed lives while its page keeps the connection: a read that ends when it closes.
    void holdFeed() {
        stream_.async_read_some(net::buffer(scrap_),
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    if (error)
                                        self->close();
                                    else
                                        self->holdFeed();
                                });
    }

    void close() {
        closed_ = true;
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    void writeQueued() {
        net::async_write(stream_, net::buffer(queue_.front()),
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->close();
                             self->queue_.pop_front();
                             if (!self->queue_.empty()) self->writeQueued();
                         });
    }

    beast::tcp_stream stream_;
    vclass::TeacherPages& pages_;
    std::string web_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::deque<std::string> queue_;
    bool closed_ = false;
    std::array<char, 256> scrap_;
};

void acceptNext(tcp::acceptor& acceptor, vclass::TeacherPages& pages, const std::string& web) {
    acceptor.async_accept([&](beast::error_code error, tcp::socket socket) {
        if (!error) std::make_shared<Session>(std::move(socket), pages, web)->start();
        acceptNext(acceptor, pages, web);
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: teacher_standin STORE SOCKET WEB_DIR\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    net::io_context io;
    auto store = vclass::Store::open(argv[1]);
    vclass::SeqPacketProtocol::acceptor games(io);
    ::unlink(argv[2]);
    games.open(vclass::SeqPacketProtocol());
    games.bind(vclass::SeqPacketProtocol::endpoint(argv[2]));
    games.listen();
    vclass::Server server(io, *store, std::move(games), vclass::ServerLimits{});
    server.start();
    vclass::TeacherPages pages(io, vclass::Store::open(argv[1]));
    tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    const std::string web = argv[3];
    acceptNext(acceptor, pages, web);
    std::printf("port %d\n", acceptor.local_endpoint().port());
    std::fflush(stdout);
    net::signal_set stop(io, SIGTERM, SIGINT);
    stop.async_wait([&](beast::error_code, int) {
        server.stop();
        pages.stop();
        io.stop();
    });
    io.run();
    ::unlink(argv[2]);
    return 0;
}
