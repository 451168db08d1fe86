// Veltrano's entry point: answers --help and --version, refuses any other word, and
// otherwise takes the console over and hands over to the start-up screen. As a login
// shell it reads the command it is handed, and runs none but its own.
#include "console/console.h"
#include "frontend/command_line.h"
#include "frontend/login_shell.h"
#include "frontend/startup.h"

#include <cstdio>
#include <cstring>

namespace {

// Nothing here touches the terminal: these work with no terminal at all.
int answerCommandLine(const CommandLine& line) {
    switch (line.action) {
    case CommandLineAction::help: std::fputs(helpText, stdout); return 0;
    case CommandLineAction::version: std::fputs(versionText, stdout); return 0;
    case CommandLineAction::unknownOption:
        std::fprintf(stderr, "veltrano: unrecognized option '%s'\n", line.word);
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
    static ShellCommand shellCommand;
    const char* const* words = argv;
    if (argc == 3 && std::strcmp(argv[1], "-c") == 0) {
        if (!readShellCommand(argv[2], shellCommand)) {
            std::fputs("veltrano: this account plays the game and runs no other command\n", stderr);
            return 2;
        }
        argc = shellCommand.count;
        words = shellCommand.words;
    }
    const CommandLine line = readCommandLine(argc, words);
    if (line.action != CommandLineAction::play) return answerCommandLine(line);
    startConsole();
    runVeltrano();
}
