// The command line: --help and --version, anything else a mistake. It is read before the
// console starts, so that none of it needs a terminal.
#pragma once

enum class CommandLineAction { play, help, version, unknownOption, argument };

struct CommandLine {
    CommandLineAction action;
    const char* word; // the unknown option or the argument; null otherwise
};

// The first word that decides wins: --help or --version, an unknown option, an argument.
// After "--" every word is an argument; no word at all plays.
CommandLine readCommandLine(int argc, const char* const argv[]);

// What --help prints on standard output.
extern const char helpText[];
// What --version prints on standard output.
extern const char versionText[];
// The last line on standard error after a mistake.
extern const char usageHint[];
