// serve for the teacher's page's tests: the games' socket, the store and the real HTTP side
// with the teacher's routes, on 127.0.0.1, with every request taken as the signed-in
// teacher's (the sign-in has tests of its own). Tests only.
// Usage: teacher_standin STORE SOCKET WEB_DIR; prints "port N" once it listens.
#include "class/games/server.h"
#include "class/http/class_routes.h"
#include "class/http/http_server.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace net = boost::asio;
using tcp = net::ip::tcp;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: teacher_standin STORE SOCKET WEB_DIR\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    net::io_context io;
    auto store = vclass::Store::open(argv[1]);
    vclass::SeqPacketProtocol::acceptor games(io);
    ::unlink(argv[2]);
    games.open(vclass::SeqPacketProtocol());
    games.bind(vclass::SeqPacketProtocol::endpoint(argv[2]));
    games.listen();
    vclass::Server server(io, *store, std::move(games), vclass::ServerLimits{});

    vclass::http::Router router;
    vclass::http::ClassContext context{io, *store, server, argv[1]};
    vclass::http::addTeacherRoutes(router, context);
    vclass::http::StaticFiles files(argv[3]);
    tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    const int port = acceptor.local_endpoint().port();
    vclass::http::HttpServer web(
        io, std::move(acceptor), router, files, [](const vclass::http::Request&) { return true; },
        nullptr);
    server.start();
    web.start();
    std::printf("port %d\n", port);
    std::fflush(stdout);
    net::signal_set stop(io, SIGTERM, SIGINT);
    stop.async_wait([&](boost::system::error_code, int) {
        server.stop();
        web.stop();
        io.stop();
    });
    io.run();
    ::unlink(argv[2]);
    return 0;
}
