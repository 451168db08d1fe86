// The server's log: one line on standard error for each thing worth knowing (systemd's
// journal adds the time).
#pragma once

#include <string>

namespace vclass {

void logLine(const std::string& line);

} // namespace vclass
