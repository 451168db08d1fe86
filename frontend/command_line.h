// The command line: --help, --version and --class SOCKET, anything else a mistake. It is
// read before the console starts, so that none of it needs a terminal.
#pragma once

enum class CommandLineAction { play, help, version, unknownOption, missingArgument, argument };

struct CommandLine {
    CommandLineAction action;
    const char* word;        // the unknown option, the option without its argument, or the argument
    const char* classSocket; // --class's socket when playing; null without it
};

// The first word that decides wins: --help or --version, an unknown option, --class without
// its socket, an argument. --class SOCKET (or --class=SOCKET, the last one given) records
// the game. After "--" every word is an argument; no word at all plays.
CommandLine readCommandLine(int argc, const char* const argv[]);

// What --help prints on standard output.
extern const char helpText[];
// What --version prints on standard output.
extern const char versionText[];
// The last line on standard error after a mistake.
extern const char usageHint[];
