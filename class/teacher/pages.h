// The teacher's page's data on the class server: the class as JSON, the live feed that
// pushes it (Server-Sent Events) within a second of an answer, and the CSV exports. The
// HTTP side hands each request here once the teacher is signed in.
#pragma once

#include "class/store/store.h"

#include <boost/asio.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vclass {

// One open event stream to a teacher's page, written by the HTTP side. A stream that falls
// too far behind closes itself.
class EventStream {
  public:
    virtual ~EventStream() = default;
    // One Server-Sent Event's text, ready to write as it is.
    virtual void send(std::shared_ptr<const std::string> event) = 0;
};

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
    // Adds a stream; it gets the class at once, then each change. Kept only while the HTTP
    // side holds it.
    void subscribe(const std::shared_ptr<EventStream>& stream);
    void stop();

  private:
    void tick();
    std::shared_ptr<const std::string> event();

    boost::asio::io_context& io_;
    std::unique_ptr<Store> store_;
    boost::asio::steady_timer timer_;
    std::vector<std::weak_ptr<EventStream>> streams_;
    std::shared_ptr<const std::string> event_; // the class as last sent; null when changed
    int quietTicks_ = 0;
    bool stopped_ = false;
};

// Local midnight of the day that `ms` falls in: the teacher's page shows today's lesson.
std::int64_t startOfToday(std::int64_t ms);

} // namespace vclass
