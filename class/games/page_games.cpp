// A page's connection as one of the server's senders. A page's answers are paced, its
// rate is a page's, and a refusal is said to it in words before the connection ends.
#include "class/games/page_games.h"

#include <nlohmann/json.hpp>

namespace vclass {

std::string pageHelloAnswer() {
    return nlohmann::json{{"v", 1}, {"games", std::string(pageGamesPath).substr(1)}}.dump();
}

PagePeer::PagePeer(Server& server, PageSocket socket)
    : Peer(server, "web", true), socket_(std::move(socket)) {}

void PagePeer::message(const std::string& text) {
    if (!open_) return;
    // Pages are not parked while the store is behind: a page's rate is small and bounded.
    if (!server_.receive(*this, text)) close();
}

void PagePeer::ended() {
    if (!open_) return;
    open_ = false;
    server_.closed(*this);
}

void PagePeer::sendAck(std::uint32_t ack) {
    if (open_) socket_.send("{\"ack\":" + std::to_string(ack) + "}");
}

void PagePeer::close() {
    if (!open_) return;
    open_ = false;
    socket_.close();
    server_.closed(*this);
}

void PagePeer::resume() {}

void PagePeer::refused(const std::string& reason) {
    if (open_) socket_.send(nlohmann::json{{"error", reason}}.dump());
}

std::shared_ptr<PagePeer> openPage(Server& server, PageSocket socket) {
    auto peer = std::make_shared<PagePeer>(server, std::move(socket));
    server.admit(peer);
    return peer;
}

} // namespace vclass
