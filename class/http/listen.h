// serve's HTTP side as one object: the address it listens on, the web folder, TLS, the
// routes of the games and of the teacher, and what it says at start.
#pragma once

#include "class/http/http_server.h"
#include "class/http/teacher_auth.h"

#include <boost/asio.hpp>
#include <memory>
#include <optional>
#include <string>

namespace vclass {
class Store;
class Server;
} // namespace vclass

namespace vclass::http {

// "ADDR:PORT" with an IPv4 address, or "[IPv6]:PORT"; nullopt when it is neither.
std::optional<boost::asio::ip::tcp::endpoint> parseListenAddress(const std::string& text);

struct WebOptions {
    std::string listen, web, tlsCert, tlsKey;
    std::optional<std::int64_t> teacherLinkLifeMs; // nullopt: the link never expires
};

class Web {
  public:
    // Listens at once; throws with a message for the teacher when it cannot.
    Web(boost::asio::io_context& io, Store& store, Server& games, const std::string& storeWhere,
        const WebOptions& options);
    ~Web();
    // Logs the address (and a warning without TLS off loopback) and starts accepting.
    void start();
    void stop();
    // The address browsers open, e.g. "http://127.0.0.1:8080/".
    std::string address() const;

  private:
    boost::asio::ip::tcp::endpoint endpoint_;
    bool tls_ = false;
    Store& store_;
    std::optional<std::int64_t> linkLifeMs_;
    std::unique_ptr<TeacherAuth> teacher_;
    Router router_;
    std::unique_ptr<StaticFiles> files_;
    std::unique_ptr<HttpServer> server_;
};

} // namespace vclass::http
