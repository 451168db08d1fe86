// The browser games' routes: class/hello tells a page that a class server served it, and
// its WebSocket carries the page's game messages to the games' server (class/games).
#include "class/games/page_games.h"
#include "class/http/class_routes.h"

#include <boost/asio/steady_timer.hpp>

namespace vclass::http {
namespace {

// A refusal is written before the connection ends, so that the page reads why.
void closeSoon(boost::asio::io_context& io, const std::weak_ptr<WebSocketPeer>& socket) {
    auto timer = std::make_shared<boost::asio::steady_timer>(io, std::chrono::seconds(1));
    timer->async_wait([timer, socket](boost::system::error_code) {
        if (auto open = socket.lock()) open->close();
    });
}

} // namespace

// The context itself lasts only while the routes are added; what it names lasts longer.
void addGameRoutes(Router& router, ClassContext& context) {
    router.add(bhttp::verb::get, "/class/hello", Access::pupil,
               [](const Request& request, const Peer&) {
                   return jsonResponse(request, nlohmann::json::parse(pageHelloAnswer()));
               });
    router.webSocket(
        pageGamesPath, Access::pupil,
        [&games = context.games, &io = context.io](const Request&,
                                                   std::shared_ptr<WebSocketPeer> socket) {
            std::weak_ptr<WebSocketPeer> weak = socket;
            PageSocket side{[weak](std::string text) {
                                if (auto open = weak.lock()) open->send(std::move(text));
                            },
                            [weak, &io] { closeSoon(io, weak); }, socket->peer().address};
            auto page = openPage(games, std::move(side));
            socket->onMessage = [page](const std::string& text) { page->message(text); };
            socket->onClose = [page] { page->ended(); };
        });
}

} // namespace vclass::http
