// The State Capitals reference picture, painted over the main menu: a red title
// bar, column headings, and the fifty capitals with their states in three groups.
#pragma once

#include "content/crunch_builder.h"

namespace capitalsStream {
using namespace crunch;

// One stream for each screen row, 1 to 25; a long row goes on on indented lines.
// Each data row is capital (white), state (yellow), separator (light grey), three times.
// clang-format off
inline constexpr auto bytes = joinRows(
    stream(fg(15), bg(4), sp(29), text("U.S. State Capitals"), sp(31), nl()),
    stream(nl()),
    stream(fg(7), bg(0), text("Capital"), sp(6), text("State"), sp(7), text("Capital"), sp(7),
           text("State"), sp(9), text("Capital"), sp(7), text("State"), nl()),
    stream(rep(24, 0xC4), ch(0xC2), rep(27, 0xC4), ch(0xC2), rep(26, 0xC4), nl()),
    stream(fg(15), text("Montgomery"), sp(3), fg(14), text("Alabama"), sp(4), fg(7), ch(0xB3),
           fg(15), text("Baton Rouge"), sp(3), fg(14), text("Louisiana"), sp(4), fg(7), ch(0xB3),
           fg(15), text("Columbus"), sp(6), fg(14), text("Ohio"), nl()),
    stream(fg(15), text("Juneau"), sp(7), fg(14), text("Alaska"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Augusta"), sp(7), fg(14), text("Maine"), sp(8), fg(7), ch(0xB3),
           fg(15), text("Oklahoma City "), fg(14), text("Oklahoma"), nl()),
    stream(fg(15), text("Phoenix"), sp(6), fg(14), text("Arizona"), sp(4), fg(7), ch(0xB3),
           fg(15), text("Annapolis"), sp(5), fg(14), text("Maryland"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Salem"), sp(9), fg(14), text("Oregon"), nl()),
    stream(fg(15), text("Little Rock  "), fg(14), text("Arkansas"), sp(3), fg(7), ch(0xB3),
           fg(15), text("Boston"), sp(8), fg(14), text("Massachusetts"), fg(7), ch(0xB3),
           fg(15), text("Harrisburg"), sp(4), fg(14), text("Pennsylvania"), nl()),
    stream(fg(15), text("Sacramento"), sp(3), fg(14), text("California "), fg(7), ch(0xB3),
           fg(15), text("Lansing"), sp(7), fg(14), text("Michigan"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Providence"), sp(4), fg(14), text("Rhode Island"), nl()),
    stream(fg(15), text("Denver"), sp(7), fg(14), text("Colorado"), sp(3), fg(7), ch(0xB3),
           fg(15), text("St. Paul"), sp(6), fg(14), text("Minnesota"), sp(4), fg(7), ch(0xB3),
           fg(15), text("Columbia"), sp(6), fg(14), text("S. Carolina"), nl()),
    stream(fg(15), text("Hartford"), sp(5), fg(14), text("Connecticut"), fg(7), ch(0xB3),
           fg(15), text("Jackson"), sp(7), fg(14), text("Mississippi  "), fg(7), ch(0xB3),
           fg(15), text("Pierre"), sp(8), fg(14), text("S. Dakota"), nl()),
    stream(fg(15), text("Dover"), sp(8), fg(14), text("Delaware"), sp(3), fg(7), ch(0xB3),
           fg(15), text("Jefferson City"), fg(14), text("Missouri"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Nashville"), sp(5), fg(14), text("Tennessee"), nl()),
    stream(fg(15), text("Tallahassee  "), fg(14), text("Florida"), sp(4), fg(7), ch(0xB3),
           fg(15), text("Helena"), sp(8), fg(14), text("Montana"), sp(6), fg(7), ch(0xB3),
           fg(15), text("Austin"), sp(8), fg(14), text("Texas"), nl()),
    stream(fg(15), text("Atlanta"), sp(6), fg(14), text("Georgia"), sp(4), fg(7), ch(0xB3),
           fg(15), text("Lincoln"), sp(7), fg(14), text("Nebraska"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Salt Lake City"), fg(14), text("Utah"), nl()),
    stream(fg(15), text("Honolulu"), sp(5), fg(14), text("Hawaii"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Carson City"), sp(3), fg(14), text("Nevada"), sp(7), fg(7), ch(0xB3),
           fg(15), text("Montpelier"), sp(4), fg(14), text("Vermont"), nl()),
    stream(fg(15), text("Boise"), sp(8), fg(14), text("Idaho"), sp(6), fg(7), ch(0xB3),
           fg(15), text("Concord"), sp(7), fg(14), text("New Hampshire"), fg(7), ch(0xB3),
           fg(15), text("Richmond"), sp(6), fg(14), text("Virgina"), nl()),
    stream(fg(15), text("Springfield  "), fg(14), text("Illinois"), sp(3), fg(7), ch(0xB3),
           fg(15), text("Trenton"), sp(7), fg(14), text("New Jersey"), sp(3), fg(7), ch(0xB3),
           fg(15), text("Olympia"), sp(7), fg(14), text("Washington"), nl()),
    stream(fg(15), text("Indianapolis "), fg(14), text("Indiana"), sp(4), fg(7), ch(0xB3),
           fg(15), text("Santa Fe"), sp(6), fg(14), text("New Mexico"), sp(3), fg(7), ch(0xB3),
           fg(15), text("Charleston"), sp(4), fg(14), text("W. Virginia"), nl()),
    stream(fg(15), text("Des Moines"), sp(3), fg(14), text("Iowa"), sp(7), fg(7), ch(0xB3),
           fg(15), text("Albany"), sp(8), fg(14), text("New York"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Madison"), sp(7), fg(14), text("Wisconsin"), nl()),
    stream(fg(15), text("Topeka"), sp(7), fg(14), text("Kansas"), sp(5), fg(7), ch(0xB3),
           fg(15), text("Raleigh"), sp(7), fg(14), text("N. Carolina  "), fg(7), ch(0xB3),
           fg(15), text("Cheyenne"), sp(6), fg(14), text("Wyoming"), nl()),
    stream(fg(15), text("Frankfort"), sp(4), fg(14), text("Kentucky"), sp(3), fg(7), ch(0xB3),
           fg(15), text("Bismarck"), sp(6), fg(14), text("N. Dakota"), sp(4), fg(7), ch(0xB3),
           nl()),
    stream(rep(24, 0xC4), ch(0xC1), rep(27, 0xC4), ch(0xC1), rep(26, 0xC4), nl()),
    stream(nl()),
    stream(nl()),
    stream(nl()));
// clang-format on

static_assert(bytes.size() == 1267, "the State Capitals picture is 1,267 bytes");
// Counts rows by token, not by raw byte: countRows steps over the count byte of SP and the two
// bytes after REP. The rules need this, since rep(27, 0xC4) is stored as 26, 26, 196 and rep(26,
// 0xC4) as 26, 25, 196, whose counts would otherwise pass for tokens. The 25 rows are title,
// blank, headings, rule, 17 data rows, rule and three blanks. Keep the data rows in place: the
// countdown in showCapitalsReference is written at column 75 of row 21, the Frankfort row, whose
// third group is left empty for it.
static_assert(countRows(bytes) == 25, "the State Capitals have one NL for each screen row");
} // namespace capitalsStream

// Holds a pointer to the stream and its length, 1267, not a second copy; this works in a constant
// because bytes has static storage. It stands outside capitalsStream so that info_screens.cpp can
// name it without a prefix. Neither check above sees column widths, so whoever edits a name must
// also adjust the blanks after it: the first group fills 24 cells and the second 27, as in
// Montgomery 10 + 3 blanks + Alabama 7 + 4 blanks = 24, which puts the separators in columns 25
// and 53, under the joints of the rule.
inline constexpr CrunchedImage capitalsImage = crunch::image(capitalsStream::bytes);
