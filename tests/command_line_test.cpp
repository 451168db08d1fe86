// The command line: which word decides, and what it is taken for.
#include "frontend/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs tables of argument lists through readCommandLine and compares the action, the word it
// singles out and, for --class, the socket. Each row becomes an argv with the program's name in
// front, and its words are joined into the text shown on failure. The rows share no state, so one
// can be added anywhere in its table.
struct Case {
    std::vector<const char*> words; // after the program's name
    CommandLineAction action;
    const char* word; // the one named in the error, or null
};

TEST(CommandLine, TheFirstWordThatDecidesWins) {
    using A = CommandLineAction;
    // Words are judged from left to right, so "--help --version" is help, while "--bogus --help"
    // fails on "--bogus". A shortened option such as "--hel" is not completed, unlike in
    // getopt_long. After "--" even "--help" is a plain argument.
    const Case cases[] = {
        {{}, A::play, nullptr},
        {{"--"}, A::play, nullptr},
        {{"--help"}, A::help, nullptr},
        {{"--version"}, A::version, nullptr},
        {{"--help", "--version"}, A::help, nullptr},
        {{"--version", "--bogus"}, A::version, nullptr},
        {{"--bogus", "--help"}, A::unknownOption, "--bogus"},
        {{"-h"}, A::unknownOption, "-h"},
        {{"--hel"}, A::unknownOption, "--hel"},
        {{"--help=yes"}, A::unknownOption, "--help=yes"},
        {{"Ann"}, A::argument, "Ann"},
        {{"-"}, A::argument, "-"},
        {{""}, A::argument, ""},
        {{"Ann", "--help"}, A::argument, "Ann"},
        {{"--", "--help"}, A::argument, "--help"},
    };
    for (const Case& c : cases) {
        // No null pointer is put at the end, so readCommandLine has to stop at the count: for
        // {"--"} that is 2.
        std::vector<const char*> argv{"veltrano"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const CommandLine line = readCommandLine(int(argv.size()), argv.data());
        std::string words;
        for (const char* w : c.words)
            words += std::string(" '") + w + "'";
        EXPECT_EQ(line.action, c.action) << "words:" << words;
        // A std::string must not be built from null, so null is compared as "(none)". This also
        // keeps it apart from the empty word, which the {""} row expects back.
        EXPECT_EQ(line.word ? std::string(line.word) : "(none)", c.word ? c.word : "(none)")
            << "words:" << words;
    }
}

// --class takes its socket as getopt does (the next word, whatever it is, or after "=");
// the last one given wins, and it records only a game that plays.
TEST(CommandLine, ClassTakesTheSocket) {
    using A = CommandLineAction;
    // The value starts after the first "=", so "--class=a=b" gives "a=b". An empty value counts as
    // missing in both forms, and the word reported is then "--class" without its "=".
    const struct ClassCase {
        std::vector<const char*> words;
        CommandLineAction action;
        const char* word;
        const char* socket;
    } cases[] = {
        {{"--class", "/run/veltrano/class.sock"}, A::play, nullptr, "/run/veltrano/class.sock"},
        {{"--class=/run/veltrano/class.sock"}, A::play, nullptr, "/run/veltrano/class.sock"},
        {{"--class", "a", "--class=b"}, A::play, nullptr, "b"},
        {{"--class", "--help"}, A::play, nullptr, "--help"},
        {{"--class=a=b"}, A::play, nullptr, "a=b"},
        {{"--", "--class", "a"}, A::argument, "--class", nullptr},
        {{"--class"}, A::missingArgument, "--class", nullptr},
        {{"--class="}, A::missingArgument, "--class", nullptr},
        {{"--class", ""}, A::missingArgument, "--class", nullptr},
        {{"--class", "a", "--help"}, A::help, nullptr, nullptr},
        {{"--class", "a", "Ann"}, A::argument, "Ann", nullptr},
        {{"--classes", "a"}, A::unknownOption, "--classes", nullptr},
        {{"--clas", "a"}, A::unknownOption, "--clas", nullptr},
    };
    for (const ClassCase& c : cases) {
        std::vector<const char*> argv{"veltrano"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const CommandLine line = readCommandLine(int(argv.size()), argv.data());
        std::string words;
        for (const char* w : c.words)
            words += std::string(" '") + w + "'";
        EXPECT_EQ(line.action, c.action) << "words:" << words;
        EXPECT_EQ(line.word ? std::string(line.word) : "(none)", c.word ? c.word : "(none)")
            << "words:" << words;
        // The socket is expected to be null whenever the action is not play, even if --class had a
        // good value before the deciding word.
        EXPECT_EQ(line.classSocket ? std::string(line.classSocket) : "(none)",
                  c.socket ? c.socket : "(none)")
            << "words:" << words;
    }
}

} // namespace
