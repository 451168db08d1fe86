// Subcommands' command lines through getopt_long, with veltrano's own messages.
#include "class/common/options.h"

#include <cstdio>
#include <getopt.h>

namespace vclass {

// Turns a subcommand's argv into an Options. readOptions builds a getopt_long table from the
// specs, then fills values by option name and words with what is left over. Its caller goes on
// only when it returns nullopt; a number is the exit status to end with. Mistakes pass through
// usageError, which gives that status. get returns nullopt for an option not given and an empty
// string for a plain flag.
std::optional<std::string> Options::get(const std::string& name) const {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

int usageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", command.c_str(),
                 message.c_str(), command.c_str());
    return 2;
}

std::optional<int> readOptions(const std::string& command, int argc, char** argv,
                               const std::vector<OptionSpec>& specs, const char* help,
                               Options& options) {
    std::vector<option> table;
    // Each option's code is its index plus one: with three specs the codes are 1 to 3 and --help
    // is 4.
    for (std::size_t i = 0; i < specs.size(); ++i)
        table.push_back({specs[i].name, specs[i].takesValue ? required_argument : no_argument,
                         nullptr, static_cast<int>(i + 1)});
    const int helpIndex = static_cast<int>(specs.size() + 1);
    table.push_back({"help", no_argument, nullptr, helpIndex});
    // getopt_long finds the end of the table by this zero entry.
    table.push_back({nullptr, 0, nullptr, 0});
    optind = 0; // a fresh start, even when called twice in one process
    // Keeps getopt's own messages off standard error, so that only usageError's text appears.
    opterr = 0;
    int found;
    while ((found = getopt_long(argc, argv, "", table.data(), nullptr)) != -1) {
        if (found == helpIndex) {
            std::fputs(help, stdout);
            return 0;
        }
        if (found == '?' || found == ':') {
            const std::string word = argv[optind - 1];
            for (const OptionSpec& known : specs)
                if (known.takesValue && word == std::string("--") + known.name)
                    return usageError(command, "option '" + word + "' requires an argument");
            if (word.rfind("--", 0) == 0 && word.find('=') != std::string::npos)
                for (const OptionSpec& known : specs)
                    if (!known.takesValue &&
                        word.substr(0, word.find('=')) == std::string("--") + known.name)
                        return usageError(command, "option '--" + std::string(known.name) +
                                                       "' doesn't allow an argument");
            return usageError(command, "unrecognized option '" + word + "'");
        }
        // A repeated option replaces the earlier value: --store a --store b leaves b.
        options.values[specs[found - 1].name] = optarg ? optarg : "";
    }
    for (int i = optind; i < argc; ++i)
        options.words.push_back(argv[i]);
    return std::nullopt;
}

} // namespace vclass
