// veltrano-class: the class server and the teacher's views of its record, one subcommand
// each. Answers --help and --version, and sends anything else to its subcommand.
#include "class/games/serve.h"
#include "class/http/teacher_link.h"
#include "class/views/views.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace {

// Picks the subcommand named by the first argument and hands it the rest of the command line. One
// table of names, functions and summaries serves both the dispatch and the help text, so a new
// entry there appears in both. main sets the locale before anything is printed, answers its own
// two options, then searches the table; what a subcommand returns becomes the exit status.
struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

const Subcommand subcommands[] = {
    {"serve", vclass::serveCommand, "run the class server that keeps the games' record"},
    {"report", vclass::reportCommand, "the class at a glance, or one pupil's games"},
    {"export", vclass::exportCommand, "the record as CSV: export games, export answers"},
    {"watch", vclass::watchCommand, "a live table of the games being played"},
    {"forget", vclass::forgetCommand, "delete a pupil's games, or those before a date"},
    {"teacher-link", vclass::teacherLinkCommand, "a secret link to the teacher's page"},
};

void printHelp() {
    std::fputs("Usage: veltrano-class COMMAND [OPTION]...\n"
               "The class's record of Veltrano games, and the teacher's views of it.\n"
               "\n"
               "Commands:\n",
               stdout);
    // Names are padded to 13 columns so that the summaries line up: "teacher-link" has 12 letters
    // and still fits, a name of 14 or more would push its summary out of line.
    for (const Subcommand& command : subcommands)
        std::printf("  %-13s %s\n", command.name, command.summary);
    std::fputs("\n"
               "      --help     print this help and exit\n"
               "      --version  print the version and exit\n"
               "'veltrano-class COMMAND --help' tells more of each command.\n",
               stdout);
}

// Returns 2, the same status as a call without a command, so that main can return it directly.
int mistake(const char* message, const char* word) {
    std::fprintf(stderr, "veltrano-class: %s '%s'\n", message, word);
    std::fputs("Try 'veltrano-class --help' for more information.\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    // What the views write is UTF-8 whatever the locale: its widths are UTF-8's too.
    std::setlocale(LC_ALL, "");
    // Only the character type category is replaced; the user's other locale settings stay as the
    // environment gave them.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    if (argc < 2) {
        std::fputs("veltrano-class: say which command\n"
                   "Try 'veltrano-class --help' for more information.\n",
                   stderr);
        return 2;
    }
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0) {
        printHelp();
        return 0;
    }
    if (std::strcmp(word, "--version") == 0) {
        std::fputs("veltrano-class " VELTRANO_VERSION "\n", stdout);
        return 0;
    }
    // The subcommand's argv starts at its own name: for "veltrano-class export games" it gets argc
    // 2 with "export" and "games".
    for (const Subcommand& command : subcommands)
        if (std::strcmp(word, command.name) == 0) return command.run(argc - 1, argv + 1);
    // Reached only when no name matched, so the leading dash merely chooses the wording of the
    // error.
    if (word[0] == '-') return mistake("unrecognized option", word);
    return mistake("unknown command", word);
}
