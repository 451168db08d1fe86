// The command line's two options and their texts; main() prints them. VELTRANO_VERSION
// comes from the build (project() in CMakeLists.txt).
#include "frontend/command_line.h"

#include <cstring>

const char helpText[] =
    "Usage: veltrano [OPTION]\n"
    "A quiz game on the capitals of the fifty U.S. states, on an 80 x 25 colour\n"
    "character screen in the terminal. Without an option the game starts.\n"
    "\n"
    "      --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "The game needs a terminal of at least 80 columns and 25 rows; Ctrl-C ends it.\n"
    "The manual: man 6 veltrano\n";

const char versionText[] = "veltrano " VELTRANO_VERSION "\n";

const char usageHint[] = "Try 'veltrano --help' for more information.\n";

CommandLine readCommandLine(int argc, const char* const argv[]) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (optionsEnded || word[0] != '-' || word[1] == '\0')
            return {CommandLineAction::argument, word};
        if (std::strcmp(word, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (std::strcmp(word, "--help") == 0) return {CommandLineAction::help, nullptr};
        if (std::strcmp(word, "--version") == 0) return {CommandLineAction::version, nullptr};
        return {CommandLineAction::unknownOption, word};
    }
    return {CommandLineAction::play, nullptr};
}
