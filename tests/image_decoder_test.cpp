// The picture decoder on hand-made byte streams: every code, the row rule, runs,
// the edges of the stream and of the cell buffer, and a fixed-seed random run.
#include "console/console.h"
#include "console/image.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the buffer holds before each decode, so that any written cell shows.
constexpr ScreenCell untouched{'.', 0x5A};

struct CellRun {
    int index;
    int count;
    std::uint8_t character;
    TextAttribute attribute;
};

// Starts from untouched cells, so whatever the runs do not name must stay unwritten. Runs apply in
// order and a later one wins; at throws for an index past the buffer, so a mistake in a case
// cannot write outside it.
std::vector<ScreenCell> bufferWith(const std::vector<CellRun>& runs) {
    std::vector<ScreenCell> cells(screenCells, untouched);
    for (const CellRun& run : runs)
        for (int i = 0; i < run.count; ++i)
            cells.at(run.index + i) = ScreenCell{run.character, run.attribute};
    return cells;
}

std::vector<ScreenCell> currentBuffer() {
    return std::vector<ScreenCell>(cellBuffer, cellBuffer + screenCells);
}

void fillBuffer(ScreenCell cell) {
    for (ScreenCell& c : cellBuffer)
        c = cell;
}

// The cells that differ, as "index: expected / actual" lines.
std::string differences(const std::vector<ScreenCell>& expected,
                        const std::vector<ScreenCell>& actual) {
    std::ostringstream out;
    // Caps the report at 12 differing cells. The result is empty exactly when the buffers match,
    // which is what the tests compare with.
    int shown = 0;
    for (int i = 0; i < screenCells && shown < 12; ++i) {
        const ScreenCell& e = expected[i];
        const ScreenCell& a = actual[i];
        if (e.character == a.character && e.attribute == a.attribute) continue;
        // Columns and rows count from 1, so index 165 prints as (6, 3). Hex stays switched on in a
        // stream until std::dec, so each attribute is followed by it before the next decimal
        // number.
        out << "  cell " << i << " (" << i % 80 + 1 << ", " << i / 80 + 1 << "): expected "
            << int(e.character) << "/0x" << std::hex << int(e.attribute) << ", actual " << std::dec
            << int(a.character) << "/0x" << std::hex << int(a.attribute) << std::dec << "\n";
        ++shown;
    }
    return out.str();
}

class ImageDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startScriptedConsole();
        // Fill, cursor and attribute are set after the console starts, so they hold at the decode
        // whatever the start leaves behind.
        fillBuffer(untouched);
        moveCursor(33, 7);
        currentAttribute = 0x3C;
    }
    // The decoder never moves the cursor or changes the current attribute.
    void expectCursorAndAttributeKept(const std::string& name) {
        EXPECT_EQ(cursorX, 33) << name;
        EXPECT_EQ(cursorY, 7) << name;
        EXPECT_EQ(currentAttribute, 0x3C) << name;
    }
};

using Bytes = std::vector<std::uint8_t>;

TEST_F(ImageDecoderTest, DecodesStreamsIntoTheExpectedCells) {
    // cells names only what must change; the rest has to stay untouched. An attribute is blink in
    // bit 7, background in bits 4 to 6 and foreground in bits 0 to 3, so foreground 14 on
    // background 1 with blink is 0x80 + 0x10 + 0x0E = 0x9E. Count bytes hold one less than the
    // count: 0x19 0x02 gives three spaces, and 0xFF gives 256 cells.
    struct Case {
        const char* name;
        Bytes bytes;
        int length; // -1: the whole stream
        int destination;
        std::vector<CellRun> cells;
    } cases[] = {
        {"the worked example: FG 15, BG 1, \"Hi\", SP 3, REP 2 C4, NL, FG 14, BLINK, \"!\"",
         {0x0F, 0x11, 0x48, 0x69, 0x19, 0x02, 0x1A, 0x01, 0xC4, 0x18, 0x0E, 0x1B, 0x21},
         -1,
         0,
         {{0, 1, 'H', 0x1F},
          {1, 1, 'i', 0x1F},
          {2, 3, ' ', 0x1F},
          {5, 2, 0xC4, 0x1F},
          {80, 1, '!', 0x9E}}},
        {"length 0 draws nothing", {'a', 'b'}, 0, 0, {}},
        {"nothing is read past the length",
         {'a', 'b', 'c'},
         2,
         0,
         {{0, 1, 'a', 0x00}, {1, 1, 'b', 0x00}}},
        {"a character before any colour code is black on black", {'x'}, -1, 0, {{0, 1, 'x', 0x00}}},
        {"foreground keeps background and blink; background keeps foreground and blink",
         {0x0E, 0x11, 0x1B, 0x03, 'a', 0x17, 'b', 0x10, 0x0F, 'c'},
         -1,
         0,
         {{0, 1, 'a', 0x93}, {1, 1, 'b', 0xF3}, {2, 1, 'c', 0x8F}}},
        {"blink stays on across rows until the next BLINK",
         {0x1B, 0x0C, 'a', 0x18, 'b', 0x18, 0x1B, 'c'},
         -1,
         0,
         {{0, 1, 'a', 0x8C}, {80, 1, 'b', 0x8C}, {160, 1, 'c', 0x0C}}},
        {"bytes 28 to 31 use up a byte and do nothing",
         {0x0A, 'a', 0x1C, 0x1D, 0x1E, 0x1F, 'b'},
         -1,
         0,
         {{0, 1, 'a', 0x0A}, {1, 1, 'b', 0x0A}}},
        {"bytes 28 to 31 count towards the length",
         {0x1C, 0x1D, 'a', 'b'},
         3,
         0,
         {{0, 1, 'a', 0x00}}},
        {"REP 1 02 draws one face glyph",
         {0x0A, 0x1A, 0x00, 0x02, 'z'},
         -1,
         0,
         {{0, 1, 0x02, 0x0A}, {1, 1, 'z', 0x0A}}},
        {"REP 256 C4 fills 256 cells",
         {0x07, 0x1A, 0xFF, 0xC4, 'e'},
         -1,
         0,
         {{0, 256, 0xC4, 0x07}, {256, 1, 'e', 0x07}}},
        {"SP 1 and SP 256",
         {0x19, 0x00, 'a', 0x19, 0xFF, 'b'},
         -1,
         0,
         {{0, 1, ' ', 0x00}, {1, 1, 'a', 0x00}, {2, 256, ' ', 0x00}, {258, 1, 'b', 0x00}}},
        {"a run's character may be any code, a control code too",
         {0x1A, 0x02, 0x18, 0x1A, 0x00, 0x19},
         -1,
         0,
         {{0, 3, 0x18, 0x00}, {3, 1, 0x19, 0x00}}},
        {"characters 32 to 255 are one cell each",
         {' ', 0x7F, 0x80, 0xFF},
         -1,
         0,
         {{0, 1, ' ', 0x00}, {1, 1, 0x7F, 0x00}, {2, 1, 0x80, 0x00}, {3, 1, 0xFF, 0x00}}},
        {"FG 0 \"ab\" NL at destination 85 leaves p at 165, the cell (6, 3)",
         {0x00, 'a', 'b', 0x18, 'c'},
         -1,
         85,
         {{85, 1, 'a', 0x00}, {86, 1, 'b', 0x00}, {165, 1, 'c', 0x00}}},
        {"NL starts the row after the row start, not after p",
         {0x1A, 0x54, 'w', 0x18, 'n'},
         -1,
         0,
         {{0, 80, 'w', 0x00}, {80, 1, 'n', 0x00}, {81, 4, 'w', 0x00}}},
        {"SP cut off before its count draws nothing", {'a', 0x19}, -1, 0, {{0, 1, 'a', 0x00}}},
        {"REP cut off before its count draws nothing", {'a', 0x1A}, -1, 0, {{0, 1, 'a', 0x00}}},
        {"REP cut off before its character draws nothing",
         {'a', 0x1A, 0x05},
         -1,
         0,
         {{0, 1, 'a', 0x00}}},
        {"a REP cut off by the length reads not its character", {0x1A, 0x05, 'q'}, 2, 0, {}},
        {"cells past index 1999 are not written",
         {0x09, 0x1A, 0x09, 'x', 'y'},
         -1,
         1995,
         {{1995, 5, 'x', 0x09}}},
        {"rows past the last only move p",
         {'a', 0x18, 0x18, 'b', 0x19, 0x09},
         -1,
         1900,
         {{1900, 1, 'a', 0x00}}},
    };
    // Rows are counted from the destination. In the case with 85 w's from cell 0, 0x18 goes to
    // cell 80 and not to 165, so n replaces the w there and 81 to 84 keep theirs. From 1900, two
    // row codes lead to 2060, so the b after them is dropped.
    for (const Case& c : cases) {
        SetUp();
        // A case may set a length below the stream's size, as for 0x1A 0x05 with length 2: the q
        // is in the array but lies past the length, so it must not be drawn.
        const int length = c.length < 0 ? int(c.bytes.size()) : c.length;
        uncrunchImage(c.bytes.data(), std::uint16_t(length), c.destination);
        const std::vector<ScreenCell> expected = bufferWith(c.cells);
        const std::vector<ScreenCell> actual = currentBuffer();
        EXPECT_EQ(differences(expected, actual), "") << c.name;
        expectCursorAndAttributeKept(c.name);
    }
}

TEST_F(ImageDecoderTest, EveryCallStartsFromBlackOnBlackWithoutBlink) {
    // Foreground 14, background 2 and blink give 0xAE. SetUp does not run between the two calls,
    // so any colour state kept from the first would show on the b.
    const Bytes first = {0x0E, 0x12, 0x1B, 'a'};
    const Bytes second = {'b'};
    uncrunchImage(first.data(), std::uint16_t(first.size()), 0);
    uncrunchImage(second.data(), std::uint16_t(second.size()), 1);
    EXPECT_EQ(differences(bufferWith({{0, 1, 'a', 0xAE}, {1, 1, 'b', 0x00}}), currentBuffer()), "");
}

// ---- Random streams -------------------------------------------------------------

// Random bytes, two in three of them codes below 32, so that rows, runs and colour
// changes come often.
Bytes randomStream(std::mt19937& random, int length) {
    Bytes bytes(static_cast<std::size_t>(length));
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> code(0, 31);
    // The bytes come from the caller's one generator, so adding or reordering draws here changes
    // the rounds that follow.
    for (std::uint8_t& b : bytes)
        b = std::uint8_t(random() % 3 == 0 ? anyByte(random) : code(random));
    return bytes;
}

TEST_F(ImageDecoderTest, RandomStreamsStayInsideTheBufferAndTheLength) {
    // The fixed seed repeats the same rounds with the same standard library, so a round number in
    // a failure can be run again.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> lengths(0, 600);
    // The range reaches below cell 0 and above cell 1999, so writes have to be clipped at both
    // ends.
    std::uniform_int_distribution<int> destinations(-300, 2300);
    for (int round = 0; round < 3000; ++round) {
        const int length = lengths(random);
        const int destination = destinations(random);
        Bytes bytes = randomStream(random, length);

        // The same stream followed by two different tails: the result must not depend on them.
        std::vector<ScreenCell> results[2];
        for (int tail = 0; tail < 2; ++tail) {
            Bytes padded = bytes;
            // If a stream ends in 0x19 and the decoder took its count from the tail, the first
            // tail would give 27 spaces and the second 28, so the results would differ on the
            // screen. The tail bytes belong to the vector, so such a read stays within its memory.
            const Bytes after = tail == 0 ? Bytes{0x1A, 0xFF, 'T', 0x1A, 0xFF, 'T'}
                                          : Bytes{0x1B, 0x19, 0xFF, 0x18, 'U'};
            padded.insert(padded.end(), after.begin(), after.end());
            SetUp();
            // length leaves out the tail, and SetUp has just refilled the buffer, so the two runs
            // differ in nothing but the bytes past the end.
            uncrunchImage(padded.data(), std::uint16_t(length), destination);
            results[tail] = currentBuffer();
            expectCursorAndAttributeKept("round " + std::to_string(round));
        }
        ASSERT_EQ(differences(results[0], results[1]), "") << "round " << round;

        // Nothing lands before the destination.
        for (int i = 0; i < destination && i < screenCells; ++i)
            ASSERT_TRUE(results[0][i].character == untouched.character &&
                        results[0][i].attribute == untouched.attribute)
                << "round " << round << " cell " << i;

        // Decoding at 0 and at the destination gives the same cells, shifted.
        if (destination > 0 && destination < screenCells) {
            // A refill is needed because the buffer still holds the last decode; cells that
            // neither run writes are then untouched in both and compare equal.
            SetUp();
            uncrunchImage(bytes.data(), std::uint16_t(length), 0);
            const std::vector<ScreenCell> atZero = currentBuffer();
            // Only cells that still fit on the screen after the shift can be compared: for
            // destination 1900 these are cells 0 to 99. Row codes keep the match because rows are
            // counted from the destination.
            for (int i = 0; i + destination < screenCells; ++i) {
                ASSERT_EQ(atZero[i].character, results[0][i + destination].character)
                    << "round " << round << " cell " << i;
                ASSERT_EQ(atZero[i].attribute, results[0][i + destination].attribute)
                    << "round " << round << " cell " << i;
            }
        }
    }
}

} // namespace
