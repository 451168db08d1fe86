// Where veltrano-class keeps its store and its socket: the system service's places, or the
// user's own under the XDG base directories.
#pragma once

#include <string>

namespace vclass {

// True when this process is the system service: run as the `veltrano` system user, or
// given --system (`asked`).
bool systemService(bool asked);
// The store's path: /var/lib/veltrano/class.db for the service, else
// $XDG_STATE_HOME/veltrano/class.db (~/.local/state/veltrano/class.db). Throws
// std::runtime_error when neither XDG_STATE_HOME nor a home folder is known.
std::string defaultStorePath(bool service);
// The socket's path: /run/veltrano/class.sock for the service, else
// $XDG_RUNTIME_DIR/veltrano/class.sock. Throws std::runtime_error without XDG_RUNTIME_DIR.
std::string defaultSocketPath(bool service);
// Makes the folders above `path` that are missing, readable by their owner only.
void makeParentFolders(const std::string& path);

} // namespace vclass
