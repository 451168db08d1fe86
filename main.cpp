// Veltrano's entry point: answers --help and --version, refuses any other word, turns the
// class record on for --class, and otherwise takes the console over and hands over to
// the start-up screen. As a login shell it reads the command it is handed, and runs none
// but its own.
#include "console/console.h"
#include "frontend/command_line.h"
#include "frontend/login_shell.h"
#include "frontend/startup.h"
#include "record/record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Text that cannot be written (a full disk, a closed output) is a failure, said on
// standard error: a caller that keeps the help or the version must not get nothing.
int printText(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "veltrano: write error: %s\n", std::strerror(errno));
    return 1;
}

// Nothing here touches the terminal: these work with no terminal at all.
int answerCommandLine(const CommandLine& line) {
    switch (line.action) {
    case CommandLineAction::help: return printText(helpText);
    case CommandLineAction::version: return printText(versionText);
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
