// The command line of a veltrano-class subcommand, read the GNU way (getopt_long): --help,
// long options with values as --store PATH or --store=PATH, and a mistake answered with
// exit status 2 and a hint on standard error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vclass {

struct OptionSpec {
    const char* name;
    bool takesValue;
};

struct Options {
    std::map<std::string, std::string> values; // a flag's value is ""
    std::vector<std::string> words;            // what is not an option
    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::optional<std::string> get(const std::string& name) const;
};

// Reads argv[1..] for the subcommand `command` ("veltrano-class report"); --help is always
// taken and prints `help`. Returns the exit status when the command is answered already
// (0 after --help, 2 after a mistake), nullopt when it should run.
std::optional<int> readOptions(const std::string& command, int argc, char** argv,
                               const std::vector<OptionSpec>& specs, const char* help,
                               Options& options);
// The message and hint of a mistake found after reading; returns 2.
int usageError(const std::string& command, const std::string& message);

} // namespace vclass
