// Veltrano's entry point: answers --help and --version, refuses any other word, turns the
// class record on for --class, and otherwise takes the console over and hands over to
// the start-up screen.
#include "console/console.h"
#include "frontend/command_line.h"
#include "frontend/startup.h"
#include "record/record.h"

#include <cstdio>

namespace {

// Nothing here touches the terminal: these work with no terminal at all.
int answerCommandLine(const CommandLine& line) {
    switch (line.action) {
    case CommandLineAction::help: std::fputs(helpText, stdout); return 0;
    case CommandLineAction::version: std::fputs(versionText, stdout); return 0;
    case CommandLineAction::unknownOption:
        std::fprintf(stderr, "veltrano: unrecognized option '%s'\n", line.word);
        break;
    case CommandLineAction::missingArgument:
        std::fprintf(stderr, "veltrano: option '%s' requires an argument\n", line.word);
        break;
    case CommandLineAction::argument:
        std::fprintf(stderr, "veltrano: unexpected argument '%s'\n", line.word);
        break;
    case CommandLineAction::play: return 0;
    }
    std::fputs(usageHint, stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    const CommandLine line = readCommandLine(argc, argv);
    if (line.action != CommandLineAction::play) return answerCommandLine(line);
    // Only the path is taken here: the server need not be there, now or ever.
    if (line.classSocket != nullptr && !recordOpen(line.classSocket)) {
        std::fprintf(stderr, "veltrano: the class socket's path is too long: '%s'\n",
                     line.classSocket);
        std::fputs(usageHint, stderr);
        return 2;
    }
    startConsole();
    runVeltrano();
}
