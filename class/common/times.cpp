// Local times and dates for the teacher's views.
#include "class/common/times.h"

#include <chrono>
#include <ctime>

namespace vclass {
namespace {

// The local midnight that begins the date `days` after the one typed.
std::optional<std::int64_t> midnight(const std::string& date, int days) {
    if (date.size() != 10) return std::nullopt;
    // Once the shape is checked, std::stoi below sees only digits and cannot throw.
    for (std::size_t i = 0; i < date.size(); ++i)
        if (i == 4 || i == 7 ? date[i] != '-' : date[i] < '0' || date[i] > '9') return std::nullopt;
    const int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(5, 2)),
              day = std::stoi(date.substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    // Lets mktime work out whether summer time holds on that date.
    parts.tm_isdst = -1;
    // mktime normalises a copy: 30 February comes back as a day in March, so a changed tm_mday
    // shows that the date does not exist.
    std::tm check = parts;
    if (std::mktime(&check) == -1 || check.tm_mday != day) return std::nullopt; // 2026-02-30
    // Moving the calendar day, not adding 24 hours, still lands on midnight when the clocks
    // change. 31 January plus 1 is day 32, which mktime turns into 1 February.
    parts.tm_mday += days;
    const std::time_t seconds = std::mktime(&parts);
    return std::int64_t{seconds} * 1000;
}

} // namespace

std::string localTime(std::int64_t ms) {
    // The division drops the milliseconds: 1999 is shown as second 1.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::optional<std::int64_t> startOfDay(const std::string& date) {
    return midnight(date, 0);
}
std::optional<std::int64_t> endOfDay(const std::string& date) {
    return midnight(date, 1);
}

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace vclass
