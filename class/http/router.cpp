// The routes' table, and the small helpers that handlers share for their answers.
#include "class/http/router.h"

namespace vclass::http {

namespace {

// Keeps the routes in the order they were added and finds the one for a request by method and
// path. A handler then reads its input through queryValue and jsonBody, and builds its answer with
// jsonResponse or textResponse; bad JSON leaves as an HttpError, not as a response. Paths are
// compared as they stand, without percent-decoding, and must come without the query, which pathOf
// cuts off.
bool matches(const Route& route, std::string_view path) {
    if (!route.path.empty() && route.path.back() == '*')
        return path.substr(0, route.path.size() - 1) ==
               std::string_view(route.path).substr(0, route.path.size() - 1);
    return path == route.path;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" becomes 4 * 16 + 1 = 65, the letter A, and "+" becomes a space. A "%" without two
// hexadecimal digits after it is kept as it is, so malformed input never fails.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

} // namespace

// Each of the three adders fills just one of a Route's callables and leaves the others empty;
// which one is set tells what kind of route it is.
void Router::add(bhttp::verb method, std::string path, Access access, Handler handler) {
    routes_.push_back({method, std::move(path), access, std::move(handler), {}, {}});
}

void Router::events(std::string path, Access access, EventsHandler handler) {
    routes_.push_back({bhttp::verb::get, std::move(path), access, {}, std::move(handler), {}});
}

void Router::webSocket(std::string path, Access access, WebSocketHandler handler) {
    routes_.push_back({bhttp::verb::get, std::move(path), access, {}, {}, std::move(handler)});
}

// The first match wins, so an exact path must be added before a prefix that covers it. HEAD also
// finds a GET route, but only one with an ordinary handler: a stream or a WebSocket has no such
// answer. The pointer goes into routes_, so adding a route later can invalidate it.
const Route* Router::find(bhttp::verb method, std::string_view path) const {
    for (const Route& route : routes_)
        if ((route.method == method ||
             (method == bhttp::verb::head && route.handler && route.method == bhttp::verb::get)) &&
            matches(route, path))
            return &route;
    return nullptr;
}

bool Router::knows(std::string_view path) const {
    for (const Route& route : routes_)
        if (matches(route, path)) return true;
    return false;
}

std::string_view pathOf(const Request& request) {
    const std::string_view target = request.target();
    return target.substr(0, target.find('?'));
}

// Takes the first pair with this name: for "key", "?a=1&key=x%20y" gives "x y". Names are compared
// undecoded, and a bare "key" gives "" just as a missing one does.
std::string queryValue(const Request& request, std::string_view name) {
    const std::string_view target = request.target();
    const auto question = target.find('?');
    if (question == std::string_view::npos) return "";
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string_view::npos ? "" : percentDecoded(pair.substr(equals + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return "";
}

nlohmann::json jsonBody(const Request& request) {
    // Parameters are cut off first, so "application/json; charset=utf-8" passes.
    const std::string_view type = request[bhttp::field::content_type];
    if (type.substr(0, type.find(';')) != "application/json")
        throw HttpError(bhttp::status::unsupported_media_type, "send application/json");
    // With exceptions turned off, a parse error comes back as a discarded value. Any well-formed
    // JSON passes, even a bare number, so the handler must check the shape itself.
    nlohmann::json value = nlohmann::json::parse(request.body(), nullptr, false);
    if (value.is_discarded()) throw HttpError(bhttp::status::bad_request, "malformed JSON");
    return value;
}

Response jsonResponse(const Request& request, const nlohmann::json& value, bhttp::status status) {
    Response response(status, request.version());
    response.set(bhttp::field::content_type, "application/json");
    response.set(bhttp::field::cache_control, "no-store");
    // Invalid UTF-8 in a string is replaced with U+FFFD; the default error handler would throw
    // here instead.
    response.body() = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.prepare_payload();
    return response;
}

Response textResponse(const Request& request, bhttp::status status, const std::string& text) {
    Response response(status, request.version());
    response.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    response.set(bhttp::field::cache_control, "no-store");
    response.body() = text + "\n";
    // Sets Content-Length from the body, so it has to come after the body is filled.
    response.prepare_payload();
    return response;
}

} // namespace vclass::http
