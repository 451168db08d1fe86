// The server's log lines, each written whole in one call so that lines never interleave.
#include "class/games/log.h"

#include <cerrno>
#include <unistd.h>

namespace vclass {

void logLine(const std::string& line) {
    const std::string whole = "veltrano-class: " + line + "\n";
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t n = ::write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a log that cannot be written stops nothing
        done += std::size_t(n);
    }
}

} // namespace vclass
