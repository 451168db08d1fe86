// Reads the command that sshd or su hand the game when it is the login shell: the game's
// own command line is taken word for word, and nothing is ever expanded or run.
#include "frontend/login_shell.h"

#include <cstring>

namespace {

bool plainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("/._=:,+@%-", c) != nullptr;
}

bool runsTheGame(const char* word) {
    const char* slash = std::strrchr(word, '/');
    return std::strcmp(slash == nullptr ? word : slash + 1, "veltrano") == 0;
}

} // namespace

bool readShellCommand(const char* command, ShellCommand& out) {
    out.count = 0;
    if (std::strlen(command) >= sizeof out.text) return false;
    std::strcpy(out.text, command);
    bool inWord = false;
    for (char* c = out.text; *c != '\0'; ++c) {
        if (*c == ' ' || *c == '\t') {
            *c = '\0';
            inWord = false;
        } else if (!plainCharacter(*c)) {
            return false;
        } else if (!inWord) {
            if (out.count == shellCommandWordsCapacity) return false;
            out.words[out.count++] = c;
            inWord = true;
        }
    }
    out.words[out.count] = nullptr;
    return out.count > 0 && runsTheGame(out.words[0]);
}
