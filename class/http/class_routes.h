// Where the class server's own routes are added to the HTTP router at start: the games'
// intake from the browser, and the teacher's page and its data. Each has its own file.
#pragma once

#include "class/http/router.h"

#include <boost/asio/io_context.hpp>
#include <string>

namespace vclass {
class Store;
class Server;
} // namespace vclass

namespace vclass::http {

// What the routes may use; all of it lives as long as the server runs.
struct ClassContext {
    boost::asio::io_context& io; // the one event loop: handlers never block it for long
    Store& store;                // the server's own store, also the games' socket's
    Server& games;               // the games' socket's server
    std::string storeWhere;      // where the store is, to open another connection
};

// The browser games' routes (class/http/game_routes.cpp).
void addGameRoutes(Router& router, ClassContext& context);
// The teacher's page and its data (class/http/teacher_routes.cpp).
void addTeacherRoutes(Router& router, ClassContext& context);

} // namespace vclass::http
