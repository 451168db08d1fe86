// The teacher's data and its live feed: while a page watches, the worker looks at the
// store on a short timer for a change (cheap: no query runs while nothing happens), and
// makes the class again only when something changed.
#include "class/teacher/pages.h"

#include "class/common/times.h"
#include "class/teacher/snapshot.h"
#include "class/views/views.h"

#include <ctime>
#include <future>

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
    store_->waitForChange(0); // starts watching before the first class is made
    tick();
}

TeacherPages::~TeacherPages() {
    stop();
    worker_.join();
}

void TeacherPages::stop() {
    stopped_ = true;
    timer_.cancel();
}

bool TeacherPages::isFeed(std::string_view target) {
    return pathOf(target) == "/teacher/events";
}

std::optional<TeacherReply> TeacherPages::get(std::string_view target) {
    const std::string path(pathOf(target));
    if (path != "/teacher/data.json" && path != "/teacher/export/games.csv" &&
        path != "/teacher/export/answers.csv")
        return std::nullopt;
    const auto answer = [this, path] {
        if (path == "/teacher/data.json") {
            const std::int64_t now = nowMs();
            return TeacherReply{200, "application/json",
                                classSnapshot(*store_, startOfToday(now), now), ""};
        }
        const bool games = path == "/teacher/export/games.csv";
        TeacherReply reply{200, "text/csv; charset=utf-8", "",
                           std::string("attachment; filename=\"") + (games ? "games" : "answers") +
                               ".csv\""};
        writeExport(*store_, GameFilter{}, games ? ExportKind::Games : ExportKind::Answers, false,
                    [&](std::string_view piece) {
                        reply.body += piece;
                        return true;
                    });
        return reply;
    };
    // Asio takes a packaged_task for a completion token: a promise of our own instead.
    auto promise = std::make_shared<std::promise<TeacherReply>>();
    auto reply = promise->get_future();
    boost::asio::post(worker_, [promise, answer] {
        try {
            promise->set_value(answer());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return reply.get(); // a store's error comes through as the HTTP side's 500
}

void TeacherPages::subscribe(std::shared_ptr<http::EventStream> stream) {
    if (current_) stream->send("class", *current_);
    streams_.push_back(std::move(stream)); // without a class yet, it gets the first one made
    if (!current_) nextLook_ = {};
}

// On the loop: the worker's class, sent to every page watching.
void TeacherPages::made(std::optional<std::string> snapshot,
                        std::chrono::steady_clock::duration took) {
    making_ = false;
    // A large class is made less often, so that the worker is busy at most a quarter of
    // the time; a class of a few hundred is still made within the tick.
    nextLook_ = std::chrono::steady_clock::now() + 3 * took;
    if (!snapshot) return;
    current_ = std::make_shared<const std::string>(std::move(*snapshot));
    quietTicks_ = 0;
    for (const auto& stream : streams_)
        stream->send("class", *current_);
}

void TeacherPages::tick() {
    if (stopped_) return;
    std::erase_if(streams_, [](const auto& stream) { return !stream->open(); });
    if (!streams_.empty() && !making_ && std::chrono::steady_clock::now() >= nextLook_) {
        making_ = true;
        boost::asio::post(worker_, [this, alive = std::weak_ptr<bool>(alive_), force = !current_] {
            const auto started = std::chrono::steady_clock::now();
            std::optional<std::string> snapshot;
            try {
                if (store_->waitForChange(0) || force) {
                    const std::int64_t now = nowMs();
                    snapshot = classSnapshot(*store_, startOfToday(now), now);
                }
            } catch (const std::exception&) {
                // A store that failed a moment is looked at again at the next tick.
            }
            const auto took = std::chrono::steady_clock::now() - started;
            boost::asio::post(io_, [this, alive, snapshot = std::move(snapshot), took]() mutable {
                if (alive.lock()) made(std::move(snapshot), took);
            });
        });
    } else if (!streams_.empty() && ++quietTicks_ >= keepAliveTicks) {
        quietTicks_ = 0;
        for (const auto& stream : streams_)
            stream->send("awake", "");
    }
    timer_.expires_after(tickEvery);
    timer_.async_wait([this](boost::system::error_code error) {
        if (!error) tick();
    });
}

} // namespace vclass
