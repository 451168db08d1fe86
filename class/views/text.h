// How the views write what pupils typed: harmless on a terminal, aligned by display width,
// and as CSV cells that a spreadsheet keeps as text.
#pragma once

#include <string>
#include <string_view>

namespace vclass {

// `text` with every control character, invalid UTF-8 byte and backslash written as an
// escape (\x1b, \\), so that nothing typed can move a terminal's cursor or change its modes.
std::string shown(std::string_view text);
// The columns `text` (valid UTF-8, as shown() gives) takes on a terminal.
int displayWidth(std::string_view text);
// `text` cut to at most `columns` and padded with spaces to exactly that many, on the left
// (numbers) or on the right (names).
std::string padded(std::string_view text, int columns, bool right = false);
// One RFC 4180 cell. Text that a spreadsheet would run as a formula (beginning with =, +, -,
// @, a tab or a carriage return) gets a leading apostrophe and is quoted.
std::string csvCell(std::string_view text);
// The same, appended to `out`.
void appendCsvCell(std::string& out, std::string_view text);
// "once", "twice", "3 times".
std::string times(int count);
// The share of right answers, rounded down, as "86%"; "-" when there are none.
std::string percent(int right, int wrong);

} // namespace vclass
