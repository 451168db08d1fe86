// The game as a class user's login shell: sshd and su run a command through the user's
// shell as `SHELL -c COMMAND`, and COMMAND is then either the game's own command line
// (sshd's ForceCommand) or something that must not run.
#pragma once

constexpr int shellCommandWordsCapacity = 16;
constexpr int shellCommandTextCapacity = 1024;

struct ShellCommand {
    int count = 0;
    const char* words[shellCommandWordsCapacity + 1] = {}; // null after the last, like argv
    char text[shellCommandTextCapacity] = {};              // the words, each ended by a NUL
};

// True when `command` is a plain command line (words of letters, digits and `/._=:,+@%-`
// between blanks) whose first word runs the game: `veltrano` or a path that ends in it.
// Its words then go into `out` as an argv. Anything else (a quote, a `;`, a `$`, another
// program) is false, and runs nothing.
bool readShellCommand(const char* command, ShellCommand& out);
