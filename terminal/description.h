// Reading a terminal's description from the terminfo database: every sequence the
// writer needs, prepared once before the first screen.
#pragma once

#include "terminal/writer.h"

enum class DescriptionProblem : std::uint8_t {
    none,
    noDatabase,
    unknownType,
    damaged,
    outOfMemory,
    noCursorAddressing,
};

// Reads the description of the terminal type (null: $TERM) into `terminal`. `utf8`: the
// locale's characters are UTF-8; otherwise the current locale is asked what it can show.
DescriptionProblem readTerminalDescription(const char* type, bool utf8,
                                           TerminalCapabilities& terminal);
// The one line that tells the player what is wrong.
const char* describeProblem(DescriptionProblem problem);
