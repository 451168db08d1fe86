// What the views make of typed text: escapes for the terminal, widths, CSV cells.
#include "class/views/text.h"

#include <clocale>
#include <gtest/gtest.h>

namespace vclass {
namespace {

TEST(ClassText, ShowsControlsEscaped) {
    const struct {
        std::string typed, shown;
    } cases[] = {
        {"Ann", "Ann"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
        {"back\\slash", "back\\\\slash"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"}, // a C1 control: CSI in UTF-8
        {"\x7f", "\\x7f"},
        {"\xff"
         "ok\xc3",
         "\\xffok\\xc3"},                                   // bytes that are not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                         // an overlong slash
        {"\xe2\x98\xba \xc3\x87", "\xe2\x98\xba \xc3\x87"}, // glyphs kept
        {"Robert'); DROP TABLE games;--", "Robert'); DROP TABLE games;--"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.typed), c.shown) << c.typed;
}

TEST(ClassText, AlignsByDisplayWidth) {
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    EXPECT_EQ(displayWidth("Ann"), 3);
    EXPECT_EQ(displayWidth("\xe5\xb1\xb1\xe7\x94\xb0"), 4); // two wide CJK characters
    EXPECT_EQ(displayWidth("e\xcc\x81"), 1);                // e and a combining acute
    EXPECT_EQ(padded("Ann", 5), "Ann  ");
    EXPECT_EQ(padded("42", 5, true), "   42");
    EXPECT_EQ(padded("\xe5\xb1\xb1\xe7\x94\xb0", 5), "\xe5\xb1\xb1\xe7\x94\xb0 ");
    EXPECT_EQ(padded("\xe5\xb1\xb1\xe7\x94\xb0", 3), "\xe5\xb1\xb1 "); // a wide one is not split
    EXPECT_EQ(padded("Alexandra", 4), "Alex");
}

TEST(ClassText, WritesCellsThatStayText) {
    const struct {
        std::string text, cell;
    } cases[] = {
        {"Ann", "Ann"},
        {"", ""},
        {"Smith, Ann", "\"Smith, Ann\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvCell(c.text), c.cell) << c.text;
}

TEST(ClassText, CountsInWords) {
    EXPECT_EQ(times(1), "once");
    EXPECT_EQ(times(2), "twice");
    EXPECT_EQ(times(3), "3 times");
    EXPECT_EQ(percent(0, 0), "-");
    EXPECT_EQ(percent(199, 1), "99%");
    EXPECT_EQ(percent(2, 1), "66%");
}

} // namespace
} // namespace vclass
