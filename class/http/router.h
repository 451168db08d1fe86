// The class server's HTTP routes: each path's handler and who may call it (any pupil, or
// the signed-in teacher). The HTTP server checks the access before a handler runs.
#pragma once

#include <boost/beast/http.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vclass::http {

namespace bhttp = boost::beast::http;
using Request = bhttp::request<bhttp::string_body>;
using Response = bhttp::response<bhttp::string_body>;

enum class Access {
    pupil,   // anyone who can reach the server: the games
    teacher, // the teacher's cookie, else 401: everything that shows the class
    link,    // a link opened from anywhere, even another site's page: it shows nothing of
             // the class (the teacher's sign-in)
};

// Who sent a request.
struct Peer {
    std::string address; // the browser's address, as the server sees it
    bool tls = false;
};

// Thrown by a handler to answer with an error status and a short text.
class HttpError : public std::runtime_error {
  public:
    HttpError(bhttp::status status, const std::string& message)
        : std::runtime_error(message), status(status) {}
    bhttp::status status;
};

// A live feed of Server-Sent Events to one browser; send() does nothing once it is closed.
class EventStream {
  public:
    virtual ~EventStream() = default;
    virtual void send(std::string_view event, std::string_view data) = 0;
    virtual bool open() const = 0;
};

// One WebSocket connection: text messages both ways.
class WebSocketPeer {
  public:
    virtual ~WebSocketPeer() = default;
    virtual void send(std::string text) = 0;
    virtual void close() = 0;
    virtual bool open() const = 0;
    virtual const Peer& peer() const = 0;
    // Set by the handler when the connection is opened; called on the event loop.
    std::function<void(const std::string& message)> onMessage;
    std::function<void()> onClose;
};

using Handler = std::function<Response(const Request&, const Peer&)>;
using EventsHandler =
    std::function<void(const Request&, const Peer&, std::shared_ptr<EventStream>)>;
using WebSocketHandler = std::function<void(const Request&, std::shared_ptr<WebSocketPeer>)>;

struct Route {
    bhttp::verb method;
    std::string path; // exact, or a prefix when it ends with '*'
    Access access;
    Handler handler;            // an ordinary answer, or
    EventsHandler events;       // a stream of events (GET), or
    WebSocketHandler webSocket; // a WebSocket (the upgrading GET)
};

class Router {
  public:
    void add(bhttp::verb method, std::string path, Access access, Handler handler);
    void events(std::string path, Access access, EventsHandler handler);
    void webSocket(std::string path, Access access, WebSocketHandler handler);
    // The route for a method and a path (without its query); nullptr when none.
    const Route* find(bhttp::verb method, std::string_view path) const;
    // True when some route has this path, whatever its method (405 rather than 404).
    bool knows(std::string_view path) const;

  private:
    std::vector<Route> routes_;
};

// A request's path without its query.
std::string_view pathOf(const Request& request);
// The value of `name` in the query, percent-decoded; "" when missing.
std::string queryValue(const Request& request, std::string_view name);
// A request's body as JSON: HttpError 415 when it is not said to be JSON, 400 when it is
// not well formed.
nlohmann::json jsonBody(const Request& request);
// A JSON answer, not to be cached.
Response jsonResponse(const Request& request, const nlohmann::json& value,
                      bhttp::status status = bhttp::status::ok);
// A short plain-text answer.
Response textResponse(const Request& request, bhttp::status status, const std::string& text);

} // namespace vclass::http
