// veltrano-class serve: the class server's command, from its options to its event loop.
#pragma once

namespace vclass {

// The `serve` subcommand; argv[0] is "serve". Returns the exit status.
int serveCommand(int argc, char** argv);

} // namespace vclass
