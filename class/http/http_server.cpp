// HTTP with Boost.Beast on the server's io_context: one session a connection, each a few
// buffers and a timer, so that thousands of browsers cost no thread each. A request's
// headers and body must come within the request timeout, its body under the cap.
#include "class/http/http_server.h"

#include "class/games/log.h"

#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>

namespace vclass::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Accepts connections and serves each as a session that reads a request, writes its answer and
// reads the next, until a route turns the connection into a feed of events or a WebSocket.
// received() chooses the path: ordinary requests go to HttpServer::answer, while feeds and
// WebSockets pass gate() and then hand the session itself to the route's handler. Events,
// heartbeats and WebSocket messages leave through one queue with a single write in flight. The
// server's set owns the sessions and pending callbacks share that ownership, so a session lives
// until close() has removed it and its last callback has run. Nothing is locked: it all has to run
// on one thread's event loop.
class HttpServer::Session {
  public:
    virtual ~Session() = default;
    virtual void start() = 0;
    virtual void close() = 0;
};

// The header befriends this one class, because the session template lives in an unnamed namespace
// here and cannot be named there. Sessions reach the server's private state through it.
class SessionAccess {
  public:
    static void finished(HttpServer& server, HttpServer::Session* session) {
        // The set is ordered by shared_ptr and the caller has only a raw pointer, hence the walk.
        // Erasing may drop the last reference to the session.
        for (auto it = server.sessions_.begin(); it != server.sessions_.end(); ++it)
            if (it->get() == session) {
                server.sessions_.erase(it);
                return;
            }
    }
    static const HttpLimits& limits(const HttpServer& server) { return server.limits_; }
    static const Router& router(const HttpServer& server) { return server.router_; }
    // Without a check installed nobody is the teacher, so teacher routes stay shut; answer() keeps
    // the same rule.
    static bool teacher(const HttpServer& server, const Request& request) {
        return server.isTeacher_ && server.isTeacher_(request);
    }
};

namespace {

// Counts entries, not bytes, including the one being written. WebSocket messages share the cap:
// with 2000 entries waiting, the next one closes the connection instead of being queued.
constexpr std::size_t maxQueuedEvents = 2000; // a feed read no more is closed past this

template <typename Stream> constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;

// Builds one server-sent event. A newline ends a field in that format, so each line of the data
// gets its own "data: " prefix: event "row" with data "a\nb" becomes "event: row\ndata: a\ndata:
// b\n\n". The blank line at the end is what makes the browser deliver the event; empty data still
// gives one empty data line.
std::string eventText(std::string_view event, std::string_view data) {
    std::string text;
    if (!event.empty()) text.append("event: ").append(event).append("\n");
    while (true) {
        const auto newline = data.find('\n');
        text.append("data: ").append(data.substr(0, newline)).append("\n");
        if (newline == std::string_view::npos) break;
        data.remove_prefix(newline + 1);
    }
    return text + "\n";
}

// One connection: requests one after another, then perhaps a feed of events or a WebSocket.
template <typename Stream>
class StreamSession : public HttpServer::Session,
                      public EventStream,
                      public WebSocketPeer,
                      public std::enable_shared_from_this<StreamSession<Stream>> {
  public:
    template <typename... Args>
    StreamSession(HttpServer& server, tcp::socket socket, Args&&... tls)
        : server_(server), stream_(std::move(socket), std::forward<Args>(tls)...),
          heartbeat_(stream_.get_executor()) {
        // The browser may already be gone, and the overload with an error code keeps that from
        // throwing out of the constructor. The address is kept now because a closed socket can no
        // longer tell it.
        boost::system::error_code error;
        const auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(error);
        peer_.address = error ? "unknown" : remote.address().to_string();
        peer_.tls = isTls<Stream>;
    }

    void start() override {
        if constexpr (isTls<Stream>) {
            // The handshake has a deadline of its own, and readRequest() starts a new one; a
            // client that connects and stays silent is dropped here.
            beast::get_lowest_layer(stream_).expires_after(limits().requestTimeout);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (error) return self->close();
                                        self->readRequest(self->limits().requestTimeout);
                                    });
        } else {
            readRequest(limits().requestTimeout);
        }
    }

    void close() override {
        if (closed_) return;
        // Set before anything else, so that a second close(), from onClose or from a callback that
        // the closed socket cancels, returns at once and the session is reported finished only
        // once.
        closed_ = true;
        heartbeat_.cancel();
        beast::get_lowest_layer(stream_).close();
        if (onClose) onClose();
        // Dropping both handlers releases what they captured, which could otherwise live as long
        // as the session's last pending callback.
        onClose = nullptr;
        onMessage = nullptr;
        SessionAccess::finished(server_, this); // may destroy this; nothing after
    }

    // EventStream
    void send(std::string_view event, std::string_view data) override {
        // The session is also handed out as a WebSocketPeer, and a late caller may still hold it
        // after the end; text for the wrong mode or a closed connection is dropped silently.
        if (closed_ || mode_ != Mode::events) return;
        queue(eventText(event, data));
    }
    bool open() const override { return !closed_; }

    // WebSocketPeer
    void send(std::string text) override {
        if (closed_ || mode_ != Mode::webSocket) return;
        queue(std::move(text));
    }
    const Peer& peer() const override { return peer_; }

  private:
    enum class Mode { requests, events, webSocket };

    const HttpLimits& limits() const { return SessionAccess::limits(server_); }

    void readRequest(std::chrono::seconds timeout) {
        // A parser reads one message only, so each request gets a new one and the limits are set
        // again. buffer_ is kept, as it may already hold the start of the next request.
        parser_.emplace();
        parser_->body_limit(limits().bodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(limits().headerBytes));
        // One deadline covers the wait and the whole request. It is the request timeout for a
        // connection's first request and the idle timeout for those after it.
        beast::get_lowest_layer(stream_).expires_after(timeout);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                              self->received(error);
                          });
    }

    void received(beast::error_code error) {
        // Closing the socket completes the pending read with an error, and this callback then
        // arrives on a session that has already been reported finished.
        if (closed_) return;
        if (error == bhttp::error::body_limit)
            return refuse(bhttp::status::payload_too_large, "the body is over the cap");
        if (error == bhttp::error::header_limit)
            return refuse(bhttp::status::request_header_fields_too_large, "headers too large");
        // The two limits belong to the same error category, so they had to be tested before this.
        // A connection that ended, between requests or in the middle of one, has nobody left to
        // answer and falls through to close(), as do timeouts and socket errors.
        if (error &&
            error.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
            error != bhttp::error::end_of_stream && error != bhttp::error::partial_message)
            return refuse(bhttp::status::bad_request, "not a well-formed HTTP request");
        if (error) return close();
        Request request = parser_->release();
        const Route* route = SessionAccess::router(server_).find(request.method(), pathOf(request));
        if (route && (route->events || route->webSocket)) {
            // An ok status from gate() only means "go on" and is never sent; a refusal is written
            // like an ordinary answer.
            Response refused = gate(request, *route);
            if (refused.result() != bhttp::status::ok) return reply(std::move(refused));
            if (route->webSocket && websocket::is_upgrade(request))
                return upgrade(std::move(request), *route);
            if (route->events) return startEvents(request, *route);
        }
        // A WebSocket route asked without an upgrade also ends here, and answer() tells the client
        // what the address is for.
        reply(server_.answer(request, peer_));
    }

    // The checks answer() makes before a handler, for the routes that take the connection.
    Response gate(const Request& request, const Route& route) {
        Response ok(bhttp::status::ok, request.version());
        // These conditions must stay in step with those in answer(), which is called to word the
        // refusal. If only this side is loosened, a feed or WebSocket opens to requests that
        // answer() would turn away.
        if (route.access != Access::link && HttpServer::fromAnotherOrigin(request, peer_.tls))
            return server_.answer(request, peer_);
        if (route.access == Access::teacher && !SessionAccess::teacher(server_, request))
            return server_.answer(request, peer_);
        return ok;
    }

    void refuse(bhttp::status status, const std::string& text) {
        // Parsing failed, so there is no complete request to answer and a blank one takes its
        // place. This path bypasses answer(), hence the security headers are added here.
        Request request;
        Response response = textResponse(request, status, text);
        HttpServer::addSecurityHeaders(response, peer_.tls);
        // The rest of the bad request may still be unread, and the start of a following one could
        // not be told from it, so the connection ends after this answer.
        response.keep_alive(false);
        reply(std::move(response));
    }

    void reply(Response response) {
        // async_write only refers to the message, so the callback holds it until the write is
        // over, then reads keep_alive from it to choose between closing and waiting for the next
        // request.
        auto kept = std::make_shared<Response>(std::move(response));
        beast::get_lowest_layer(stream_).expires_after(limits().requestTimeout);
        bhttp::async_write(
            stream_, *kept,
            [self = this->shared_from_this(), kept](beast::error_code error, std::size_t) {
                if (error || !kept->keep_alive()) return self->close();
                self->readRequest(self->limits().idleTimeout);
            });
    }

    void startEvents(const Request& request, const Route& route) {
        mode_ = Mode::events;
        auto head = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::ok,
                                                                         request.version());
        head->set(bhttp::field::content_type, "text/event-stream");
        head->set(bhttp::field::cache_control, "no-store");
        // addSecurityHeaders() takes a Response, a different type from this bodiless head, so the
        // fields are set on a temporary one and copied over.
        Response headers;
        HttpServer::addSecurityHeaders(headers, peer_.tls);
        for (const auto& field : headers)
            head->set(field.name_string(), field.value());
        head->keep_alive(false); // the feed is the connection's last answer: it ends with it
        // The serializer refers to the head and the write refers to the serializer; the callback
        // captures both to keep them alive until the header is out.
        auto serializer = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*head);
        beast::get_lowest_layer(stream_).expires_after(limits().requestTimeout);
        bhttp::async_write_header(stream_, *serializer,
                                  [self = this->shared_from_this(), head,
                                   serializer](beast::error_code error, std::size_t) {
                                      if (error) return self->close();
                                      // A feed may be quiet for hours, so the stream's deadline is
                                      // lifted once the header is written. From then on the read
                                      // in watchForClose() and failed writes show that the browser
                                      // has gone.
                                      beast::get_lowest_layer(self->stream_).expires_never();
                                      self->watchForClose();
                                      self->beat();
                                  });
        route.events(request, peer_,
                     std::static_pointer_cast<EventStream>(this->shared_from_this()));
    }

    // A feed's browser says nothing; a read ends only when it goes.
    void watchForClose() {
        // What arrives is overwritten in sink_ and ignored. Without a read pending, a closed
        // connection would go unnoticed until the next write.
        stream_.async_read_some(asio::buffer(sink_), [self = this->shared_from_this()](
                                                         beast::error_code error, std::size_t) {
            if (error) return self->close();
            self->watchForClose();
        });
    }

    void beat() {
        heartbeat_.expires_after(std::chrono::seconds(20));
        heartbeat_.async_wait([self = this->shared_from_this()](boost::system::error_code error) {
            if (error || self->closed_) return;
            // A line that starts with a colon is a comment in the event format, so the page never
            // sees it. It goes through the queue because a direct write could land in the middle
            // of an event.
            self->queue(": still here\n\n");
            self->beat();
        });
    }

    void upgrade(Request request, const Route& route) {
        mode_ = Mode::webSocket;
        // The WebSocket layer has timeouts of its own, set just below, and the stream's deadline
        // would cut a healthy connection if it stayed armed.
        beast::get_lowest_layer(stream_).expires_never();
        ws_.emplace(stream_);
        ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_->read_message_max(limits().webSocketMessageBytes);
        ws_->text(true);
        auto kept = std::make_shared<Request>(std::move(request));
        // Points into the router's route, which must therefore stay in place until the handshake
        // completes.
        const WebSocketHandler* handler = &route.webSocket;
        // Beast builds the handshake's answer itself, so this hook is the way to add the security
        // headers to it.
        ws_->set_option(websocket::stream_base::decorator([tls = peer_.tls](auto& response) {
            Response headers;
            HttpServer::addSecurityHeaders(headers, tls);
            for (const auto& field : headers)
                response.set(field.name_string(), field.value());
        }));
        ws_->async_accept(*kept, [self = this->shared_from_this(), kept,
                                  handler](beast::error_code error) {
            if (error) return self->close();
            (*handler)(*kept, std::static_pointer_cast<WebSocketPeer>(self->shared_from_this()));
            // Reading starts only after the handler has run, so that its onMessage is in place
            // before the first message is read.
            self->readMessage();
        });
    }

    void readMessage() {
        ws_->async_read(
            wsBuffer_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                if (error || self->closed_) return self->close();
                const std::string message = beast::buffers_to_string(self->wsBuffer_.data());
                // Each read appends to the buffer; without this the next message would begin with
                // the text of this one.
                self->wsBuffer_.consume(self->wsBuffer_.size());
                if (self->onMessage) self->onMessage(message);
                // The handler may have closed the connection while dealing with the message.
                if (!self->closed_) self->readMessage();
            });
    }

    // Starts a write only when the queue was empty, since a stream allows one at a time. Of three
    // texts sent in a row the first is written at once and the other two wait for writeNext().
    void queue(std::string text) {
        if (outbox_.size() >= maxQueuedEvents) return close();
        outbox_.push_back(std::move(text));
        if (outbox_.size() == 1) writeNext();
    }

    void writeNext() {
        auto done = [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            if (self->closed_) return;
            if (error) return self->close();
            // The text being written stays at the front until its write completes, because the
            // write uses its memory; adding to the back of a deque does not move it.
            self->outbox_.pop_front();
            if (!self->outbox_.empty()) self->writeNext();
        };
        if (mode_ == Mode::webSocket)
            ws_->async_write(asio::buffer(outbox_.front()), std::move(done));
        else
            asio::async_write(stream_, asio::buffer(outbox_.front()), std::move(done));
    }

    HttpServer& server_;
    // Declared before the heartbeat and ws_: the timer takes its executor from this stream, and
    // ws_ holds a reference to it and so must be destroyed first.
    Stream stream_;
    asio::steady_timer heartbeat_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::optional<websocket::stream<Stream&>> ws_;
    beast::flat_buffer wsBuffer_;
    std::deque<std::string> outbox_;
    std::array<char, 256> sink_{};
    Peer peer_;
    Mode mode_ = Mode::requests;
    bool closed_ = false;
};

} // namespace

HttpServer::HttpServer(asio::io_context& io, tcp::acceptor acceptor, Router& router,
                       StaticFiles& files, TeacherCheck isTeacher,
                       std::shared_ptr<asio::ssl::context> tls, HttpLimits limits)
    : io_(io), acceptor_(std::move(acceptor)), acceptRetry_(io), router_(router), files_(files),
      isTeacher_(std::move(isTeacher)), tls_(std::move(tls)), limits_(limits) {}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::start() {
    accept();
}

void HttpServer::stop() {
    if (stopping_) return;
    // Set before the acceptor closes, so that the cancelled accept returns quietly instead of
    // logging an error and trying again.
    stopping_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    acceptRetry_.cancel();
    // A copy, because each close() erases its session from sessions_ and would invalidate the
    // loop's iterator.
    auto open = sessions_;
    for (const auto& session : open)
        session->close();
}

void HttpServer::accept() {
    acceptor_.async_accept(io_, [this](boost::system::error_code error, tcp::socket socket) {
        if (stopping_) return;
        if (error) {
            logLine("cannot accept an HTTP connection: " + error.message());
            // An error such as running out of file descriptors would come back at once, so the
            // pause keeps the loop from spinning. One accept is pending at a time: this branch
            // leaves the next to the timer.
            acceptRetry_.expires_after(std::chrono::milliseconds(100));
            acceptRetry_.async_wait([this](boost::system::error_code error) {
                if (!error) accept();
            });
            return;
        }
        // At the cap no session takes the socket, which closes as it goes out of scope; accepting
        // goes on.
        if (sessions_.size() < limits_.connections) {
            // Small events and acks go out without waiting to be merged. A failure is ignored, as
            // the connection works without the option.
            socket.set_option(tcp::no_delay(true), error);
            std::shared_ptr<Session> session;
            if (tls_)
                session = std::make_shared<StreamSession<beast::ssl_stream<beast::tcp_stream>>>(
                    *this, std::move(socket), *tls_);
            else
                session =
                    std::make_shared<StreamSession<beast::tcp_stream>>(*this, std::move(socket));
            // Inserted before it starts, so that finished() finds the session however early it
            // ends.
            sessions_.insert(session);
            session->start();
        }
        accept();
    });
}

bool HttpServer::fromAnotherOrigin(const Request& request, bool tls) {
    // Browsers set this header and page scripts cannot. "same-site" counts as foreign too, since
    // it covers other hosts and ports of the same site.
    const std::string_view site = request["Sec-Fetch-Site"];
    if (site == "cross-site" || site == "same-site") return true;
    const std::string_view origin = request[bhttp::field::origin];
    // Requests without an Origin, such as ordinary navigation or a client that is not a browser,
    // pass this check.
    if (origin.empty()) return false;
    const std::string expected =
        std::string(tls ? "https://" : "http://") + std::string(request[bhttp::field::host]);
    return origin != expected;
}

void HttpServer::addSecurityHeaders(Response& response, bool tls) {
    // No inline script anywhere: the pages' scripts are files of this server. The game's
    // page keeps its style inline, and compiles its WebAssembly.
    response.set("Content-Security-Policy",
                 "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
                 "style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
                 "worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; "
                 "form-action 'self'; frame-ancestors 'none'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.set("Cross-Origin-Opener-Policy", "same-origin");
    response.set("Cross-Origin-Resource-Policy", "same-origin");
    // Browsers ignore this header over plain HTTP. The age is 365 days in seconds.
    if (tls) response.set(bhttp::field::strict_transport_security, "max-age=31536000");
}

Response HttpServer::answer(const Request& request, const Peer& peer) {
    Response response;
    try {
        const std::string_view path = pathOf(request);
        const Route* route = router_.find(request.method(), path);
        // The nine characters compared include the closing slash, so "/teacher/x" is the teacher's
        // and "/teachers" is not.
        const bool teacherFiles = path == "/teacher" || path.substr(0, 9) == "/teacher/";
        // A route's own access wins, even under /teacher/. Without a route, files under /teacher
        // need the teacher, and other files are open to pupils and skip the origin check below.
        const Access access = route          ? route->access
                              : teacherFiles ? Access::teacher
                                             : Access::pupil;
        if ((route || teacherFiles) && access != Access::link &&
            fromAnotherOrigin(request, peer.tls))
            response = textResponse(request, bhttp::status::forbidden,
                                    "the class's data is for this server's own pages");
        else if (access == Access::teacher && !(isTeacher_ && isTeacher_(request)))
            response = textResponse(request, bhttp::status::unauthorized,
                                    "Sign in with the teacher's link: 'veltrano-class "
                                    "teacher-link' prints one.");
        else if (route && route->handler)
            response = route->handler(request, peer);
        else if (route)
            response = textResponse(request, bhttp::status::bad_request,
                                    route->events ? "ask with Accept: text/event-stream"
                                                  : "this is a WebSocket's address");
        else if (router_.knows(path))
            response =
                textResponse(request, bhttp::status::method_not_allowed, "not with this method");
        else
            response =
                files_.serve(request, teacherFiles && path == "/teacher" ? "/teacher/" : path);
    } catch (const HttpError& error) {
        // A handler chooses its status and text by throwing HttpError, and that text reaches the
        // client. Other exceptions are logged in full and the client gets a general sentence.
        response = textResponse(request, error.status, error.what());
    } catch (const std::exception& error) {
        logLine(std::string("an HTTP request failed: ") + error.what());
        response = textResponse(request, bhttp::status::internal_server_error,
                                "the server could not answer");
    }
    // Placed after the try block so that refusals and failures carry the headers too.
    addSecurityHeaders(response, peer.tls);
    response.keep_alive(request.keep_alive());
    return response;
}

std::shared_ptr<asio::ssl::context> tlsContext(const std::string& certificate,
                                               const std::string& key) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    // With the older protocols switched off, TLS 1.2 is the lowest version a client can use.
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    // The certificate goes first: OpenSSL then checks the key against it, and a key that does not
    // match fails here rather than at a browser's handshake.
    context->use_certificate_chain_file(certificate);
    context->use_private_key_file(key, asio::ssl::context::pem);
    return context;
}

} // namespace vclass::http
