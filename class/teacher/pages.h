// The teacher's page's data on the class server: the class as JSON, the live feed that
// pushes it (Server-Sent Events) within a second of an answer, and the CSV exports. The
// HTTP side hands each request here once the teacher is signed in.
#pragma once

#include "class/http/router.h"
#include "class/store/store.h"

#include <boost/asio.hpp>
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

class TeacherPages {
  public:
    // `store` is the pages' own connection to the record, read only; changes made by the
    // games' intake are seen through it.
    TeacherPages(boost::asio::io_context& io, std::unique_ptr<Store> store);
    ~TeacherPages();
    TeacherPages(const TeacherPages&) = delete;
    TeacherPages& operator=(const TeacherPages&) = delete;

    // GET /teacher/data.json, /teacher/export/games.csv, /teacher/export/answers.csv;
    // nullopt for any other target. The query string is ignored.
    std::optional<TeacherReply> get(std::string_view target);
    // Whether `target` is the live feed, /teacher/events.
    static bool isFeed(std::string_view target);
    // The headers the HTTP side gives the feed's response, before its first event.
    static const char* feedType() { return "text/event-stream"; }
    // Adds a stream; it gets the class at once (the event "class"), then each change. Kept
    // until it is closed.
    void subscribe(std::shared_ptr<http::EventStream> stream);
    void stop();

  private:
    void tick();
    const std::string& current();

    boost::asio::io_context& io_;
    std::unique_ptr<Store> store_;
    boost::asio::steady_timer timer_;
    std::vector<std::shared_ptr<http::EventStream>> streams_;
    std::optional<std::string> current_; // the class as last sent; none once it changed
    int quietTicks_ = 0;
    bool stopped_ = false;
};

// Local midnight of the day that `ms` falls in: the teacher's page shows today's lesson.
std::int64_t startOfToday(std::int64_t ms);

} // namespace vclass
