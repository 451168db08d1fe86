// The teacher's subcommands of veltrano-class: each takes its own argv (argv[0] its name)
// and returns the exit status.
#pragma once

namespace vclass {

int reportCommand(int argc, char** argv);
int exportCommand(int argc, char** argv);
int watchCommand(int argc, char** argv);
int forgetCommand(int argc, char** argv);

} // namespace vclass
