// The teacher's page's data: the class as the report sees it, made into one JSON document
// that the page draws and the live feed pushes.
#pragma once

#include "class/store/store.h"

#include <cstdint>
#include <string>

namespace vclass {

// The games playing now, the day's finished games, the fifty states with the day's right
// and wrong answers to their capitals, and each pupil's missed capitals with what was
// typed; the day is the games started at `sinceMs` or later. Throws StoreError.
std::string classSnapshot(Store& store, std::int64_t sinceMs, std::int64_t nowMs);

} // namespace vclass
