// The store's and the socket's default places.
#include "class/common/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vclass {
namespace {

// Finds the default store and socket from the environment, the password database and a service
// flag, and makes the folders above a path. The lookups return an empty string when they find
// nothing; the path functions then fall back or throw a message naming the option to give.
std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : ""; // a relative one is ignored, as XDG says
}

std::string home() {
    // An empty HOME counts as unset, and the real user's password entry is tried next.
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
    return "";
}

} // namespace

bool systemService(bool asked) {
    if (asked) return true;
    const passwd* service = getpwnam("veltrano");
    return service && service->pw_uid == geteuid();
}

std::string defaultStorePath(bool service) {
    if (service) return "/var/lib/veltrano/class.db";
    std::string state = fromEnvironment("XDG_STATE_HOME");
    if (state.empty()) {
        const std::string folder = home();
        if (folder.empty())
            throw std::runtime_error("no home folder and no XDG_STATE_HOME; give --store PATH");
        state = folder + "/.local/state";
    }
    return state + "/veltrano/class.db";
}

std::string defaultSocketPath(bool service) {
    if (service) return "/run/veltrano/class.sock";
    const std::string runtime = fromEnvironment("XDG_RUNTIME_DIR");
    if (runtime.empty()) throw std::runtime_error("XDG_RUNTIME_DIR is not set; give --socket PATH");
    return runtime + "/veltrano/class.sock";
}

void makeParentFolders(const std::string& path) {
    // Starting at 1 skips the root slash. For /a/b/c.db this makes /a, then /a/b; the last part
    // has no slash after it and is left alone.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A folder already there is accepted and keeps its mode.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make " + folder + ": " + std::strerror(errno));
    }
}

} // namespace vclass
