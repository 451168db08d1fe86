// Times as the teacher reads and types them: local time, to the second, and dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vclass {

// Milliseconds since the epoch as local "YYYY-MM-DD HH:MM:SS".
std::string localTime(std::int64_t ms);
// "YYYY-MM-DD" as the first millisecond of that day in local time; nullopt when the text is
// not such a date.
std::optional<std::int64_t> startOfDay(const std::string& date);
// The first millisecond of the day after `date`, so that --until DATE takes that whole day.
std::optional<std::int64_t> endOfDay(const std::string& date);
// The clock now, in milliseconds since the epoch.
std::int64_t nowMs();

} // namespace vclass
