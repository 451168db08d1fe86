// The class server's HTTP side on a real socket: the web folder's files, the limits (413,
// 400 with the server still up, hundreds of connections that never finish their headers),
// the teacher's 401, another origin's 403; and the small parsers on one table each.
#include "class/http/http_server.h"
#include "class/http/listen.h"
#include "class/http/teacher_auth.h"

#include <boost/beast/core.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using namespace vclass::http;

// An HttpServer on 127.0.0.1 at a free port, its loop on a thread of its own.
class HttpFixture : public ::testing::Test {
  protected:
    // The folder is filled, the routes are added and the server is started before the loop's
    // thread exists, so none of this needs a lock against that thread.
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("veltrano-http-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_ / "teacher");
        // The page, the wasm file and the script are well over the 256 bytes from which the
        // compression test expects gzip; the manifest, with 2 bytes, is below it.
        write("index.html", "<!doctype html><title>Veltrano</title>" + std::string(2000, ' '));
        write("veltrano.wasm", std::string(5000, '\1'));
        write("manifest.webmanifest", "{}");
        // The eight hex digits between the dots make this a name that changes with the content, so
        // it is the one file expected to be cached for a year.
        write("page.3f9a2c1d.js", "'use strict';" + std::string(1000, ';'));
        write("teacher/index.html", "<!doctype html><title>The class</title>");
        files_ = std::make_unique<StaticFiles>(folder_);
        router_.add(bhttp::verb::post, "/echo", Access::pupil,
                    [](const Request& request, const Peer&) {
                        return jsonResponse(request, jsonBody(request));
                    });
        // The word "pupils" in this reply is what the test of other origins searches for in
        // refused responses.
        router_.add(bhttp::verb::get, "/teacher/data", Access::teacher,
                    [](const Request& request, const Peer&) {
                        return jsonResponse(request, {{"pupils", 3}});
                    });
        tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        // Port 0 made the system pick a free port. It has to be read here, before the acceptor is
        // moved into the server.
        port_ = acceptor.local_endpoint().port();
        HttpLimits limits;
        limits.requestTimeout = std::chrono::seconds(60); // the slow ones outlast the test
        server_ = std::make_unique<HttpServer>(
            io_, std::move(acceptor), router_, *files_,
            [](const Request& request) {
                // A request counts as the teacher's when its cookie has the value "good", so the
                // tests need no sign-in.
                return cookieValue(request[bhttp::field::cookie], teacherCookie) == "good";
            },
            nullptr, limits);
        server_->start();
        loop_ = std::thread([this] { io_.run(); });
    }

    void TearDown() override {
        asio::post(io_, [this] { server_->stop(); });
        io_.stop();
        // The loop's thread may use the server until run() returns, so the join has to come before
        // the reset, and the folder goes last.
        loop_.join();
        server_.reset();
        std::filesystem::remove_all(folder_);
    }

    // The name may contain a folder, but that folder must exist: ofstream creates none, and a
    // failed open would pass unnoticed.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    // client_ is not run anywhere, because the client's calls all block; it only gives the sockets
    // a context apart from the server's.
    tcp::socket connect() {
        tcp::socket socket(client_);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        return socket;
    }

    // Opens a new connection for each request and closes it on return, so requests do not
    // influence each other through a kept connection. set() replaces a field of the same name, so
    // a header listed twice would go out once, with the later value.
    Response request(bhttp::verb method, const std::string& target,
                     std::vector<std::pair<std::string, std::string>> headers = {},
                     const std::string& body = "") {
        tcp::socket socket = connect();
        Request request(method, target, 11);
        request.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port_));
        for (const auto& [name, value] : headers)
            request.set(name, value);
        request.body() = body;
        // Has to follow the body, since it sets Content-Length from the body's size.
        request.prepare_payload();
        bhttp::write(socket, request);
        return read(socket);
    }

    // A parser is used instead of a plain response so that the body limit can be set. The buffer
    // is local, and bytes read past the first response are lost with it, so call this once for a
    // connection.
    static Response read(tcp::socket& socket) {
        beast::flat_buffer buffer;
        bhttp::response_parser<bhttp::string_body> parser;
        parser.body_limit(10 * 1024 * 1024);
        bhttp::read(socket, buffer, parser);
        return parser.release();
    }

    // Members are destroyed in reverse order, so the contexts, declared first, outlive the server
    // and the sockets made on them.
    asio::io_context io_, client_;
    std::filesystem::path folder_;
    Router router_;
    std::unique_ptr<StaticFiles> files_;
    std::unique_ptr<HttpServer> server_;
    std::thread loop_;
    unsigned short port_ = 0;
};

std::string gunzip(const std::string& data) {
    z_stream stream{};
    // 15 is zlib's largest window, and the added 16 makes it expect a gzip header instead of a
    // zlib one.
    inflateInit2(&stream, 15 + 16);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // The whole input is unpacked in one call, so the end is reached only if the result fits the 1
    // MiB buffer; a larger file fails here.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

TEST_F(HttpFixture, FilesHaveTheirTypesCompressionAndCacheHeaders) {
    struct Case {
        const char* target;
        const char* type;
        const char* cache;
    } cases[] = {
        {"/", "text/html; charset=utf-8", "no-cache"},
        {"/veltrano.wasm", "application/wasm", "no-cache"},
        {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
        {"/page.3f9a2c1d.js", "text/javascript; charset=utf-8",
         "public, max-age=31536000, immutable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Sent without Accept-Encoding, so this body is the uncompressed one that the packed reply
        // is measured against.
        Response plain = request(bhttp::verb::get, c.target);
        EXPECT_EQ(plain.result(), bhttp::status::ok);
        EXPECT_EQ(plain[bhttp::field::content_type], c.type);
        EXPECT_EQ(plain[bhttp::field::cache_control], c.cache);
        EXPECT_EQ(plain["X-Content-Type-Options"], "nosniff");
        EXPECT_NE(plain["Content-Security-Policy"].find("frame-ancestors 'none'"),
                  std::string::npos);
        // npos means that the text is absent: a policy that allows inline scripts right after
        // 'self' fails the test.
        EXPECT_EQ(plain["Content-Security-Policy"].find("script-src 'self' 'unsafe-inline'"),
                  std::string::npos);
        Response packed = request(bhttp::verb::get, c.target, {{"Accept-Encoding", "gzip, br"}});
        // For small files the test leaves open whether they are compressed, as gzip's own header
        // can outweigh the saving.
        if (plain.body().size() > 256) {
            EXPECT_EQ(packed[bhttp::field::content_encoding], "gzip");
            EXPECT_LT(packed.body().size(), plain.body().size());
            EXPECT_EQ(gunzip(packed.body()), plain.body());
        }
        // The tag comes from the plain reply and goes back in an equally plain request, so both
        // concern the same form of the file.
        const std::string etag(plain[bhttp::field::etag]);
        Response again = request(bhttp::verb::get, c.target, {{"If-None-Match", etag}});
        EXPECT_EQ(again.result(), bhttp::status::not_modified);
    }
}

TEST_F(HttpFixture, NothingOutsideTheFolderOrHidden) {
    // The file does exist, so its 404 comes from the rule on hidden names and not from a missing
    // file.
    write(".secret", "no");
    // The client sends each target as it is written, without resolving "..", so the server itself
    // has to refuse it. "%2e%2e" is the same two dots encoded.
    for (const char* target :
         {"/../../etc/passwd", "/%2e%2e/etc/passwd", "/.secret", "/nothing", "/a\\..\\b"})
        EXPECT_EQ(request(bhttp::verb::get, target).result(), bhttp::status::not_found) << target;
}

TEST_F(HttpFixture, TheTeacherOnlyWithTheCookieAndNeverForAnotherOrigin) {
    // The targets include pages from the folder as well as a route, so the teacher's check has to
    // cover both.
    for (const char* target : {"/teacher", "/teacher/", "/teacher/index.html", "/teacher/data"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(request(bhttp::verb::get, target).result(), bhttp::status::unauthorized);
        EXPECT_EQ(
            request(bhttp::verb::get, target, {{"Cookie", "veltrano_teacher=guess"}}).result(),
            bhttp::status::unauthorized);
        // The cookie comes second in its header here, so the server has to look past the first
        // pair.
        EXPECT_EQ(
            request(bhttp::verb::get, target, {{"Cookie", "a=1; veltrano_teacher=good"}}).result(),
            bhttp::status::ok);
        // Another site's page, with the teacher's cookie even: refused, and no CORS.
        for (std::pair<std::string, std::string> foreign :
             {std::pair<std::string, std::string>{"Origin", "http://evil.example"},
              {"Sec-Fetch-Site", "cross-site"},
              {"Origin", "null"}}) {
            Response refused =
                request(bhttp::verb::get, target, {{"Cookie", "veltrano_teacher=good"}, foreign});
            EXPECT_EQ(refused.result(), bhttp::status::forbidden) << foreign.first;
            EXPECT_EQ(refused["Access-Control-Allow-Origin"], "");
            EXPECT_EQ(refused.body().find("pupils"), std::string::npos);
        }
    }
    // The origin includes the port, which differs from run to run, and must match the Host that
    // request() sends.
    const std::string self = "http://127.0.0.1:" + std::to_string(port_);
    EXPECT_EQ(request(bhttp::verb::get, "/teacher/data",
                      {{"Cookie", "veltrano_teacher=good"},
                       {"Origin", self},
                       {"Sec-Fetch-Site", "same-origin"}})
                  .result(),
              bhttp::status::ok);
}

TEST_F(HttpFixture, BodiesOverTheCapAndMalformedJsonAreRefusedAndTheServerGoesOn) {
    const std::vector<std::pair<std::string, std::string>> json = {
        {"Content-Type", "application/json"}};
    // Spaces alone are not JSON either, so 413 instead of 400 shows that the size is judged first.
    EXPECT_EQ(request(bhttp::verb::post, "/echo", json, std::string(200 * 1024, ' ')).result(),
              bhttp::status::payload_too_large);
    for (const char* body : {"{", "{\"a\":}", "\xff\xfe", "[1,2", ""})
        EXPECT_EQ(request(bhttp::verb::post, "/echo", json, body).result(),
                  bhttp::status::bad_request)
            << body;
    // The body is valid JSON, so only its content type can be the reason for the refusal.
    EXPECT_EQ(request(bhttp::verb::post, "/echo", {{"Content-Type", "text/plain"}}, "{}").result(),
              bhttp::status::unsupported_media_type);
    // Not HTTP at all: 400, and the next request is answered.
    tcp::socket socket = connect();
    asio::write(socket, asio::buffer(std::string("\x01\x02 nonsense\r\n\r\n")));
    EXPECT_EQ(read(socket).result(), bhttp::status::bad_request);
    Response echoed = request(bhttp::verb::post, "/echo", json, "{\"level\":3}");
    EXPECT_EQ(echoed.result(), bhttp::status::ok);
    EXPECT_EQ(echoed.body(), "{\"level\":3}");
    // The path is known but has a route for POST only, hence 405 and not 404.
    EXPECT_EQ(request(bhttp::verb::get, "/echo").result(), bhttp::status::method_not_allowed);
}

TEST_F(HttpFixture, SlowConnectionsThatNeverFinishTheirHeadersLeaveOthersServed) {
    // The vector keeps all 400 sockets open until the test ends. Each stops in the middle of a
    // header's name, and the fixture's timeout of 60 seconds keeps the server from closing them
    // before the three requests are made.
    std::vector<tcp::socket> slow;
    for (int i = 0; i < 400; ++i) {
        slow.push_back(connect());
        asio::write(slow.back(), asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\nX-A")));
    }
    // Every slow one held open by the server, and a pupil's request answered meanwhile.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(request(bhttp::verb::get, "/veltrano.wasm").result(), bhttp::status::ok);
}

TEST(HttpLimits, ASlowConnectionIsClosedAfterTheRequestTimeout) {
    asio::io_context io;
    Router router;
    StaticFiles files(std::filesystem::temp_directory_path());
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor.local_endpoint().port();
    HttpLimits limits;
    limits.requestTimeout = std::chrono::seconds(1);
    HttpServer server(io, std::move(acceptor), router, files, {}, nullptr, limits);
    server.start();
    std::thread loop([&] { io.run(); });
    asio::io_context client;
    tcp::socket socket(client);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The blank line that ends the headers is left out, so the server goes on waiting until its
    // limit of one second.
    asio::write(socket, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n")));
    // The server ends it: the read returns (end of file) instead of waiting for ever.
    std::array<char, 64> buffer{};
    boost::system::error_code error;
    socket.read_some(asio::buffer(buffer), error);
    // An orderly close reads as eof and an abrupt one as a reset; either shows that the server let
    // go.
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset)
        << error.message();
    asio::post(io, [&] { server.stop(); });
    io.stop();
    // The loop must be over before server and io go out of scope, and destroying a thread that was
    // not joined would end the program.
    loop.join();
}

TEST(HttpParsers, PathsTypesEncodingsAddressesDurations) {
    EXPECT_EQ(safeRelativePath("/"), "index.html");
    EXPECT_EQ(safeRelativePath("/teacher/"), "teacher/index.html");
    EXPECT_EQ(safeRelativePath("/icons/veltrano.svg"), "icons/veltrano.svg");
    // Refused are an empty path, one without a leading slash, a step upwards, a hidden name, an
    // empty segment and an encoded slash.
    for (const char* bad : {"", "x", "/..", "/a/../b", "/.git/config", "/a//b", "/a%2fb"})
        EXPECT_EQ(safeRelativePath(bad), std::nullopt) << bad;

    // Eight or sixteen hex digits between dots count as a content name; four digits, or eight
    // letters that are not hex, do not.
    EXPECT_TRUE(namedByContent("veltrano.3f9a2c1d.wasm"));
    EXPECT_TRUE(namedByContent("icons/x.0123456789abcdef.png"));
    for (const char* name : {"veltrano.wasm", "sw.js", "index.html", "a.3f9a.js", "a.ZZZZZZZZ.js"})
        EXPECT_FALSE(namedByContent(name)) << name;

    EXPECT_TRUE(acceptsGzip("gzip, deflate, br"));
    EXPECT_TRUE(acceptsGzip("br;q=1.0, gzip;q=0.8"));
    EXPECT_TRUE(acceptsGzip("*"));
    // A quality of 0 means that the client refuses this encoding, so finding the word gzip is not
    // enough.
    EXPECT_FALSE(acceptsGzip("gzip;q=0"));
    EXPECT_FALSE(acceptsGzip("br, identity"));
    EXPECT_FALSE(acceptsGzip(""));

    EXPECT_TRUE(parseListenAddress("127.0.0.1:8080"));
    EXPECT_TRUE(parseListenAddress("0.0.0.0:0"));
    EXPECT_TRUE(parseListenAddress("[::]:443"));
    // Among these, localhost is a name and not an address, 65536 is one above the highest port,
    // and "80x" has text after the number.
    for (const char* bad :
         {"8080", "localhost:8080", "1.2.3.4:", "1.2.3.4:65536", "[::1:80", "1.2.3.4:80x", ":80"})
        EXPECT_FALSE(parseListenAddress(bad)) << bad;

    bool never = false;
    EXPECT_EQ(parseDuration("30m", never), 30 * 60 * 1000);
    EXPECT_EQ(parseDuration("2d", never), 2 * 24 * 3600 * 1000);
    // nullopt alone is ambiguous, as bad text gives it too; the flag tells the two apart.
    EXPECT_EQ(parseDuration("never", never), std::nullopt);
    EXPECT_TRUE(never);
    for (const char* bad : {"", "h", "0h", "5", "5y", "-5m", "1.5h"}) {
        EXPECT_EQ(parseDuration(bad, never), std::nullopt) << bad;
        // The flag was true after "never", so this also shows that parseDuration sets it back to
        // false for bad text.
        EXPECT_FALSE(never);
    }

    EXPECT_EQ(cookieValue("a=1; veltrano_teacher=xyz; b=2", teacherCookie), "xyz");
    // The name has to match as a whole; a longer one that merely ends in it yields nothing.
    EXPECT_EQ(cookieValue("xveltrano_teacher=no", teacherCookie), "");
}

TEST(TeacherSecrets, RandomLongAndKeptAsHashes) {
    const std::string one = newSecret(), two = newSecret();
    EXPECT_EQ(one.size(), 43u); // 256 bits in base64url
    EXPECT_NE(one, two);
    EXPECT_EQ(secretHash(one).size(), 64u);
    EXPECT_NE(secretHash(one).find_first_not_of("0123456789abcdef"), 0u);
    // The match is second in the list, so the search has to go past the first entry.
    EXPECT_TRUE(hashAmong(secretHash(one), {secretHash(two), secretHash(one)}));
    // An empty entry in the list matches no real hash.
    EXPECT_FALSE(hashAmong(secretHash(one), {secretHash(two), ""}));
}

} // namespace
