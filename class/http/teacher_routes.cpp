// The teacher's page's data routes: none yet; /teacher/ serves the teacher's files from
// the web folder to the signed-in teacher.
#include "class/http/class_routes.h"

namespace vclass::http {

void addTeacherRoutes(Router&, ClassContext&) {}

} // namespace vclass::http
