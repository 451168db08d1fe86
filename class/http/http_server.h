// The class server's HTTP side on the server's own event loop: the browser edition's files,
// the routes of the games and of the teacher's page, HTTPS when given a certificate, and
// the limits that keep one browser, or a few hundred idle ones, from holding up the class.
#pragma once

#include "class/http/router.h"
#include "class/http/static_files.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vclass::http {

struct HttpLimits {
    std::size_t bodyBytes = 64 * 1024;       // a larger body is answered 413
    std::size_t headerBytes = 16 * 1024;     // larger headers, 431
    std::chrono::seconds requestTimeout{10}; // for a request's headers and body
    std::chrono::seconds idleTimeout{60};    // between two requests of one connection
    std::size_t connections = 20000;         // beyond them a new connection is closed
    std::size_t webSocketMessageBytes = 16 * 1024;
};

// Is this request the signed-in teacher's?
using TeacherCheck = std::function<bool(const Request&)>;

class HttpServer {
  public:
    // `tls` is null for plain HTTP.
    HttpServer(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor, Router& router,
               StaticFiles& files, TeacherCheck isTeacher,
               std::shared_ptr<boost::asio::ssl::context> tls, HttpLimits limits = {});
    ~HttpServer();
    void start();
    void stop();
    std::size_t connections() const { return sessions_.size(); }

    // What a request is answered, the headers of every answer included; public for tests.
    Response answer(const Request& request, const Peer& peer);
    // Is a request for the class's data from another origin (another site's page)?
    static bool fromAnotherOrigin(const Request& request, bool tls);
    // Headers every answer carries: the page's Content-Security-Policy and the like.
    static void addSecurityHeaders(Response& response, bool tls);

    // One connection; its type depends on TLS, hidden in http_server.cpp.
    class Session;

  private:
    void accept();
    friend class SessionAccess;

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptRetry_;
    Router& router_;
    StaticFiles& files_;
    TeacherCheck isTeacher_;
    std::shared_ptr<boost::asio::ssl::context> tls_;
    HttpLimits limits_;
    std::set<std::shared_ptr<Session>> sessions_;
    bool stopping_ = false;
};

// A TLS context from a certificate chain and its key, both PEM; throws on a bad file.
std::shared_ptr<boost::asio::ssl::context> tlsContext(const std::string& certificate,
                                                      const std::string& key);

} // namespace vclass::http
