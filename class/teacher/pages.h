// The teacher's page's data on the class server: the class as JSON, the live feed that
// pushes it (Server-Sent Events) within a second of an answer, and the CSV exports. The
// HTTP side hands each request here once the teacher is signed in.
#pragma once

#include "class/http/router.h"
#include "class/store/store.h"

#include <boost/asio.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vclass {

struct TeacherReply {
    int status;
    std::string type; // Content-Type
    std::string body;
    std::string disposition; // Content-Disposition, for a download; empty otherwise
};

// The class is made on a worker thread of its own, with the pages' own store connection:
// a large class's queries never hold up the games' loop. Everything else runs on the loop.
class TeacherPages {
  public:
    // `store` is the pages' own connection to the record, read only; changes made by the
    // games' intake are seen through it.
    TeacherPages(boost::asio::io_context& io, std::unique_ptr<Store> store);
    ~TeacherPages();
    TeacherPages(const TeacherPages&) = delete;
    TeacherPages& operator=(const TeacherPages&) = delete;

    // GET /teacher/data.json, /teacher/export/games.csv, /teacher/export/answers.csv;
    // nullopt for any other target. The query string is ignored. The loop waits for the
    // worker meanwhile: these are the teacher's rare requests, not the feed.
    std::optional<TeacherReply> get(std::string_view target);
    // Whether `target` is the live feed, /teacher/events.
    static bool isFeed(std::string_view target);
    // Adds a stream; it gets the class at once (the event "class"), then each change. Kept
    // until it is closed.
    void subscribe(std::shared_ptr<http::EventStream> stream);
    void stop();

  private:
    void tick();
    void made(std::optional<std::string> snapshot, std::chrono::steady_clock::duration took);

    boost::asio::io_context& io_;
    std::unique_ptr<Store> store_; // the worker's alone once the pages run
    boost::asio::thread_pool worker_{1};
    boost::asio::steady_timer timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // for the worker's answers
    std::vector<std::shared_ptr<http::EventStream>> streams_;
    std::shared_ptr<const std::string> current_; // the class as last made
    bool making_ = false;                        // the worker is at it
    std::chrono::steady_clock::time_point nextLook_{};
    int quietTicks_ = 0;
    bool stopped_ = false;
};

// Local midnight of the day that `ms` falls in: the teacher's page shows today's lesson.
std::int64_t startOfToday(std::int64_t ms);

} // namespace vclass
