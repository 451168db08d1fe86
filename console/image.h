// The decoder of crunched pictures: colours, rows and runs of cells, written
// straight into the cell buffer; the cursor and the current attribute stay put.
#pragma once

#include <cstdint>

// Decodes exactly `length` bytes into cellBuffer from cell index `destination` on.
void uncrunchImage(const std::uint8_t* bytes, std::uint16_t length, int destination);
