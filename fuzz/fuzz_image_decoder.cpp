// Fuzz target for the picture decoder: the first two input bytes choose the
// destination (somewhat before, inside or past the screen), the rest is the stream.
// The stream is copied to a block of exactly its length, so that any read past the
// length, like any write outside cellBuffer, stops the run under AddressSanitizer.
#include "console/console.h"
#include "console/image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int destination = (data[0] | data[1] << 8) % 2600 - 300;
    const std::size_t length = size - 2 > 0xFFFF ? 0xFFFF : size - 2;
    std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[length == 0 ? 1 : length]);
    if (length > 0) std::memcpy(stream.get(), data + 2, length);

    cursorX = 33;
    cursorY = 7;
    currentAttribute = 0x3C;
    uncrunchImage(stream.get(), static_cast<std::uint16_t>(length), destination);
    // The decoder must leave the cursor and the current attribute alone.
    if (cursorX != 33 || cursorY != 7 || currentAttribute != 0x3C) __builtin_trap();
    return 0;
}
