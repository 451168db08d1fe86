// The terminal's glyphs in an 8-bit locale: what the locale's own characters can show goes
// out as the locale's bytes (ISO-8859-1 here, from a locale made for the test), the rest
// as line drawing or the nearest ASCII.
#include "console/screen_types.h"
#include "terminal/description.h"
#include "terminal/writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string glyphBytes(const GlyphOutput& glyph) {
    return std::string(glyph.bytes, glyph.length);
}

TEST(TerminalLocale, Latin1ShowsItsOwnCharacters) {
    char pattern[] = "/tmp/veltrano-locale.XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 " + directory + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(directory);
        const char* ci = std::getenv("CI");
        const char* required = std::getenv("VELTRANO_REQUIRE_TOOLS");
        const std::string why =
            "no ISO-8859-1 locale can be made (localedef, Debian's locales package)";
        if ((ci != nullptr && std::string(ci) == "true") ||
            (required != nullptr && std::string(required) == "1"))
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    setenv("LOCPATH", directory.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"), nullptr);
    TerminalCapabilities terminal;
    const DescriptionProblem problem = readTerminalDescription("xterm-256color", false, terminal);
    std::setlocale(LC_CTYPE, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(directory);
    ASSERT_EQ(problem, DescriptionProblem::none) << describeProblem(problem);

    struct Case {
        std::uint8_t cp437;
        const char* bytes;
        bool lineDrawing;
    } cases[] = {
        {0x82, "\xE9", false}, // é
        {0x9C, "\xA3", false}, // £
        {0xAB, "\xBD", false}, // ½
        {0xF8, "\xB0", false}, // °
        {0xC4, "q", true},     // ─, which Latin-1 lacks: the line-drawing set's
        {0x01, "@", false},    // ☺, in neither: the nearest ASCII
    };
    for (const Case& c : cases) {
        const GlyphOutput& glyph = terminal.glyphs[c.cp437];
        EXPECT_EQ(glyphBytes(glyph), c.bytes) << "code page 437 byte " << int(c.cp437);
        EXPECT_EQ(glyph.lineDrawing, c.lineDrawing) << "code page 437 byte " << int(c.cp437);
    }

    // A name typed with them goes out in the locale's bytes.
    ScreenCell cells[screenCells] = {};
    const std::uint8_t name[] = {'A', 0x82, 'z'};
    for (int i = 0; i < 3; ++i)
        cells[12 * screenColumns + i] = ScreenCell{name[i], 0x07};
    TerminalFront front;
    static TerminalOutput out;
    out.length = 0;
    ASSERT_TRUE(writeScreen(terminal, front, cells, 4, 13, 0x07, out));
    EXPECT_NE(std::string(out.bytes, std::size_t(out.length)).find("A\xE9z"), std::string::npos);
}

} // namespace
