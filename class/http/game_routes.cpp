// The browser games' routes: none yet, the page records nothing.
#include "class/http/class_routes.h"

namespace vclass::http {

void addGameRoutes(Router&, ClassContext&) {}

} // namespace vclass::http
