// A page's games on a WebSocket: the same messages, checks, store and acks as the games'
// socket, the page's address in place of the kernel's word on who sent them, and the
// game's pauses checked on its answers. Whatever carries the WebSocket hands it over here.
#pragma once

#include "class/games/server.h"

#include <functional>
#include <memory>
#include <string>

namespace vclass {

// What the HTTP side provides for one page's connection.
struct PageSocket {
    std::function<void(std::string text)> send;
    std::function<void()> close;
    std::string address; // the browser's address
};

// The path a page opens its WebSocket on, and what class/hello tells a page.
inline constexpr char pageGamesPath[] = "/class/games";
std::string pageHelloAnswer();

class PagePeer : public Peer {
  public:
    PagePeer(Server& server, PageSocket socket);
    // A text message from the page; a refused one ends the connection.
    void message(const std::string& text);
    // The page or the network ended the connection.
    void ended();

    void sendAck(std::uint32_t ack) override;
    void close() override;
    void resume() override;
    std::string who() const override { return socket_.address; }

  protected:
    void refused(const std::string& reason) override;

  private:
    PageSocket socket_;
    bool open_ = true;
};

// A page's connection joins the server; the caller routes its messages and its end to it.
std::shared_ptr<PagePeer> openPage(Server& server, PageSocket socket);

} // namespace vclass
