// The screens the program must show, painted from their layout: the header, the menu
// and the two information pictures, for the screen tests and the browser tests alike.
#pragma once

#include "tests/screen_dump.h"

#include <string>

TextAttribute colours(int foreground, int background);

// Rows 1 and 2 as drawHeader leaves them, over blanks in `fill`.
ExpectedScreen withHeader(const std::string& noticeRow, TextAttribute fill);
// The menu waiting for its key.
ExpectedScreen menuScreen(const std::string& noticeRow, TextAttribute fill);
// The instructions and State Capitals pictures, painted over what `screen` holds.
ExpectedScreen& paintInstructions(ExpectedScreen& screen);
ExpectedScreen& paintCapitals(ExpectedScreen& screen);
