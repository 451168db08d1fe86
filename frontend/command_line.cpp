// The command line's options and their texts; main() prints them. VELTRANO_VERSION
// comes from the build (project() in CMakeLists.txt).
#include "frontend/command_line.h"

#include <cstring>

// A const array at namespace scope is normally private to its source file; the extern declarations
// in command_line.h, included above, are what let main() link to these three texts.
const char helpText[] =
    "Usage: veltrano [OPTION]\n"
    "A quiz game on the capitals of the fifty U.S. states, on an 80 x 25 colour\n"
    "character screen in the terminal. Without an option the game starts.\n"
    "\n"
    "      --class=SOCKET  record every game for the class server listening at SOCKET\n"
    "                        (veltrano-class serve); the game plays the same without it\n"
    "      --help          print this help and exit\n"
    "      --version       print the version and exit\n"
    "\n"
    "The game needs a terminal of at least 80 columns and 25 rows; Ctrl-C ends it.\n"
    "The manual: man 6 veltrano\n";

// The pieces join only as adjacent string literals, so the build must define VELTRANO_VERSION with
// its quotes.
const char versionText[] = "veltrano " VELTRANO_VERSION "\n";

const char usageHint[] = "Try 'veltrano --help' for more information.\n";

namespace {

// Static: the option's name is what a missing argument is reported with.
constexpr char classOption[] = "--class";
// Leaves out the terminating NUL: 7, which is also the index of the character right after the
// option's name.
constexpr std::size_t classLength = sizeof classOption - 1;

} // namespace

// Only "--" and a complete --class let the loop go on; every other word returns at once, so
// "--class=a --help" gives help and drops the socket.
CommandLine readCommandLine(int argc, const char* const argv[]) {
    bool optionsEnded = false;
    const char* classSocket = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // An empty word stops at the first character test, so word[1] is never read past its end.
        // A lone "-" counts as an argument.
        if (optionsEnded || word[0] != '-' || word[1] == '\0')
            return {CommandLineAction::argument, word, nullptr};
        if (std::strcmp(word, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (std::strcmp(word, "--help") == 0) return {CommandLineAction::help, nullptr, nullptr};
        if (std::strcmp(word, "--version") == 0)
            return {CommandLineAction::version, nullptr, nullptr};
        // The character after the name must be the end or '=', so "--classes" falls through to
        // unknownOption.
        if (std::strncmp(word, classOption, classLength) == 0 &&
            (word[classLength] == '\0' || word[classLength] == '=')) {
            // As getopt does: the next word is the socket, whatever it looks like.
            classSocket = word[classLength] == '=' ? word + classLength + 1
                          : i + 1 < argc           ? argv[++i]
                                                   : nullptr;
            // Null means no word followed, and is tested before the pointer is read; "--class="
            // gives the empty string.
            if (classSocket == nullptr || *classSocket == '\0')
                return {CommandLineAction::missingArgument, classOption, nullptr};
            continue;
        }
        return {CommandLineAction::unknownOption, word, nullptr};
    }
    // The socket still points into argv, which must outlive the result.
    return {CommandLineAction::play, nullptr, classSocket};
}
