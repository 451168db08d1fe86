// serve's HTTP side: binds the address, loads TLS, adds the routes, says where it is.
#include "class/http/listen.h"

#include "class/games/log.h"
#include "class/http/class_routes.h"

namespace vclass::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Turns a listen text into a listening socket and puts the class's HTTP service behind it. Web's
// constructor parses the address, loads the certificate, opens the socket, then builds the files,
// the teacher's sign-in and the routes, and last the server that needs them all. start() logs the
// address and a fresh teacher's link before it starts the server. endpoint_ and tls_ tie the steps
// together: address() builds from them the URL that the link begins with.
std::optional<tcp::endpoint> parseListenAddress(const std::string& text) {
    // The last colon splits host from port, so the colons inside "[::1]:8080" stay with the host.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    // Five digits at most, so stoul cannot overflow; 70000 passes here and is refused by the range
    // check below. Port 0 is accepted.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long number = std::stoul(port);
    if (number > 65535) return std::nullopt;
    if (host.front() == '[') {
        if (host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
        boost::system::error_code error;
        const auto address = asio::ip::make_address_v6(host, error);
        if (error) return std::nullopt;
        return tcp::endpoint(address, static_cast<unsigned short>(number));
    }
    boost::system::error_code error;
    const auto address = asio::ip::make_address_v4(host, error);
    if (error) return std::nullopt;
    return tcp::endpoint(address, static_cast<unsigned short>(number));
}

Web::Web(asio::io_context& io, Store& store, Server& games, const std::string& storeWhere,
         const WebOptions& options)
    : store_(store), linkLifeMs_(options.teacherLinkLifeMs) {
    // Precondition: options.listen is a text that parseListenAddress accepts, as the result is
    // dereferenced directly.
    endpoint_ = *parseListenAddress(options.listen);
    // Stays null without a certificate, and the server is then given no TLS context. The pair is
    // loaded before the socket opens, so a bad file is reported before a port is taken.
    std::shared_ptr<asio::ssl::context> tls;
    if (!options.tlsCert.empty()) {
        try {
            tls = tlsContext(options.tlsCert, options.tlsKey);
        } catch (const std::exception& error) {
            throw std::runtime_error("cannot use the certificate " + options.tlsCert + " and key " +
                                     options.tlsKey + ": " + error.what());
        }
        tls_ = true;
    }
    tcp::acceptor acceptor(io);
    boost::system::error_code error;
    // Each step runs only while error is clear, so the message tells of the first failure. The
    // options have to be set before bind to take effect.
    acceptor.open(endpoint_.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    // Lets a socket on [::] take IPv4 browsers too, whatever the system's default.
    if (!error && endpoint_.address().is_v6()) acceptor.set_option(asio::ip::v6_only(false), error);
    if (!error) acceptor.bind(endpoint_, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + options.listen + ": " + error.message());
    // Reads back the real port: for port 0 the system picks one, and address() has to show it.
    endpoint_ = acceptor.local_endpoint();
    files_ = std::make_unique<StaticFiles>(options.web);
    teacher_ = std::make_unique<TeacherAuth>(store, tls_);
    teacher_->addRoutes(router_);
    ClassContext context{io, store, games, storeWhere};
    addGameRoutes(router_, context);
    addTeacherRoutes(router_, context);
    // The callback reaches teacher_ through this; server_ is the last member declared, so it is
    // destroyed before teacher_, router_ and files_.
    server_ = std::make_unique<HttpServer>(
        io, std::move(acceptor), router_, *files_,
        [this](const Request& request) { return teacher_->signedIn(request); }, tls);
}

Web::~Web() = default;

std::string Web::address() const {
    const auto address = endpoint_.address();
    std::string host = address.to_string();
    if (address.is_unspecified())
        host = address.is_v6() ? "[::1]" : "127.0.0.1";
    else if (address.is_v6())
        host = "[" + host + "]";
    // The final slash is needed: makeTeacherLink appends its path straight to this text.
    return std::string(tls_ ? "https://" : "http://") + host + ":" +
           std::to_string(endpoint_.port()) + "/";
}

void Web::start() {
    logLine("serving the browsers on " + address() + " (the web files in " +
            files_->folder().string() + ")");
    if (!tls_ && !endpoint_.address().is_loopback())
        logLine("without TLS on " + endpoint_.address().to_string() +
                ", browsers will not allow the page's offline copy or installation there: "
                "give --tls-cert and --tls-key, or put a TLS proxy in front");
    // Each start stores a new link key. If that fails, the error is logged and the server starts
    // all the same.
    try {
        const std::string link = makeTeacherLink(store_, address(), linkLifeMs_);
        logLine("the teacher's page: " + link +
                (linkLifeMs_ ? " (for " + std::to_string(*linkLifeMs_ / 60000) + " minutes)"
                             : std::string()));
    } catch (const std::exception& error) {
        logLine(std::string("cannot make the teacher's link: ") + error.what());
    }
    server_->start();
}

void Web::stop() {
    server_->stop();
}

} // namespace vclass::http
