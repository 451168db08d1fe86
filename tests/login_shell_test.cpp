// The command a login shell is handed: the game's own command line, word for word, or
// nothing at all.
#include "frontend/login_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands command lines to readShellCommand and checks that a plain call of the game is split into
// its words, while another program, shell syntax, a blank line or an overlong one is refused.
TEST(LoginShell, TakesOnlyTheGamesOwnCommandLine) {
    const struct {
        std::string command;
        std::vector<std::string> words; // empty: refused
    } cases[] = {
        {"/usr/games/veltrano", {"/usr/games/veltrano"}},
        {"veltrano", {"veltrano"}},
        {"  /usr/games/veltrano\t--class  /run/veltrano/class.sock ",
         {"/usr/games/veltrano", "--class", "/run/veltrano/class.sock"}},
        {"/usr/games/veltrano --class=/run/veltrano/class.sock",
         {"/usr/games/veltrano", "--class=/run/veltrano/class.sock"}},
        {"", {}},
        {"   ", {}},
        {"/bin/sh", {}},
        {"/usr/lib/openssh/sftp-server", {}},
        {"scp -t /tmp", {}},
        {"veltrano2", {}},
        {"/usr/games/veltrano.sh", {}},
        {"/usr/games/veltrano; sh", {}},
        {"/usr/games/veltrano && sh", {}},
        {"/usr/games/veltrano $(sh)", {}},
        {"/usr/games/veltrano `sh`", {}},
        {"/usr/games/veltrano | sh", {}},
        {"/usr/games/veltrano >~/.bashrc", {}},
        {"'/usr/games/veltrano'", {}},
        {"/usr/games/veltrano\nsh", {}},
        {"/usr/games/veltrano " + std::string(2000, 'a'), {}},
        {"veltrano a b c d e f g h i j k l m n o",
         {"veltrano", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"}},
        {"veltrano a b c d e f g h i j k l m n o p", {}},
    };
    // The last two rows mark the limit on words: the name with a to o makes 16 and is taken, with
    // p it makes 17 and is refused.
    for (const auto& c : cases) {
        ShellCommand command;
        const bool taken = readShellCommand(c.command.c_str(), command);
        // An empty word list stands for refusal, so one column gives both the verdict and the
        // words.
        EXPECT_EQ(taken, !c.words.empty()) << c.command;
        // A refused command has no words to compare.
        if (!taken) continue;
        std::vector<std::string> words;
        for (int i = 0; i < command.count; ++i)
            words.emplace_back(command.words[i]);
        EXPECT_EQ(words, c.words) << c.command;
        // The list must end in a null pointer, as an argv does, so 16 words need a 17th slot.
        EXPECT_EQ(command.words[command.count], nullptr) << c.command;
    }
}

} // namespace
