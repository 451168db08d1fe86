// veltrano-class teacher-link: prints a new sign-in link for the teacher's page, or ends
// every link and session.
#pragma once

namespace vclass {

// The `teacher-link` subcommand; argv[0] is "teacher-link". Returns the exit status.
int teacherLinkCommand(int argc, char** argv);

} // namespace vclass
