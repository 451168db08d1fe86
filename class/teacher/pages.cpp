// The teacher's data and its live feed: the store is looked at on a short timer for a
// change (cheap: no query runs while nothing happens), and the class is made again only
// when something changed and a page is watching.
#include "class/teacher/pages.h"

#include "class/common/times.h"
#include "class/teacher/snapshot.h"
#include "class/views/views.h"

#include <ctime>

namespace vclass {
namespace {

constexpr std::chrono::milliseconds tickEvery{200};
constexpr int keepAliveTicks = 75; // a comment every 15 s keeps proxies from closing it

std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

} // namespace

std::int64_t startOfToday(std::int64_t ms) {
    const std::time_t seconds = ms / 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::int64_t(std::mktime(&local)) * 1000;
}

TeacherPages::TeacherPages(boost::asio::io_context& io, std::unique_ptr<Store> store)
    : io_(io), store_(std::move(store)), timer_(io) {
    tick();
}

TeacherPages::~TeacherPages() {
    stop();
}

void TeacherPages::stop() {
    stopped_ = true;
    timer_.cancel();
}

bool TeacherPages::isFeed(std::string_view target) {
    return pathOf(target) == "/teacher/events";
}

std::optional<TeacherReply> TeacherPages::get(std::string_view target) {
    const auto path = pathOf(target);
    const std::int64_t now = nowMs();
    if (path == "/teacher/data.json")
        return TeacherReply{200, "application/json", classSnapshot(*store_, startOfToday(now), now),
                            ""};
    const bool games = path == "/teacher/export/games.csv";
    if (!games && path != "/teacher/export/answers.csv") return std::nullopt;
    TeacherReply reply{200, "text/csv; charset=utf-8", "",
                       std::string("attachment; filename=\"") + (games ? "games" : "answers") +
                           ".csv\""};
    writeExport(*store_, GameFilter{}, games ? ExportKind::Games : ExportKind::Answers, false,
                [&](std::string_view piece) {
                    reply.body += piece;
                    return true;
                });
    return reply;
}

void TeacherPages::subscribe(std::shared_ptr<http::EventStream> stream) {
    stream->send("class", current());
    streams_.push_back(std::move(stream));
}

const std::string& TeacherPages::current() {
    if (!current_) {
        const std::int64_t now = nowMs();
        current_ = classSnapshot(*store_, startOfToday(now), now);
    }
    return *current_;
}

void TeacherPages::tick() {
    if (stopped_) return;
    try {
        if (store_->waitForChange(0)) current_.reset();
        std::erase_if(streams_, [](const auto& stream) { return !stream->open(); });
        if (!streams_.empty() && !current_) {
            quietTicks_ = 0;
            for (const auto& stream : streams_)
                stream->send("class", current());
        } else if (!streams_.empty() && ++quietTicks_ >= keepAliveTicks) {
            quietTicks_ = 0;
            for (const auto& stream : streams_)
                stream->send("awake", "");
        }
    } catch (const std::exception&) {
        // A store that failed a moment is read again at the next tick.
        current_.reset();
    }
    timer_.expires_after(tickEvery);
    timer_.async_wait([this](boost::system::error_code error) {
        if (!error) tick();
    });
}

} // namespace vclass
