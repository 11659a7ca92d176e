// Case folding of A to Z only, and the web-scheme tests built on it.
#include "ascii_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(AsciiText, FoldsOnlyTheLettersAToZ)
{
    // Letters change case; the dot and the digits stay as they are.
    EXPECT_EQ(asciiUpper("abz.Wmv09"), "ABZ.WMV09");
    // bytes fold one at a time: lead bytes of code page 936 never fold, a trail byte in a to z does
    const std::string gbk = "\xb5\x61\xd7\x7a";
    // 0x61 and 0x7a fold to 0x41 and 0x5a, while 0xb5 and 0xd7, being above 0x7f, are left
    // unchanged.
    EXPECT_EQ(asciiUpper(gbk), "\xb5\x41\xd7\x5a");
    EXPECT_EQ(asciiLower('Q'), 'q');
    // Bytes above 0x7f are never treated as letters, in either direction.
    EXPECT_EQ(asciiLower('\xc1'), '\xc1');
    EXPECT_EQ(asciiUpper('\xe1'), '\xe1');
}

// One input text and the expected result of each of the two scheme tests.
struct SchemeCase
{
    const char* text;
    bool http;
    bool web;
};

class Scheme : public ::testing::TestWithParam<SchemeCase>
{
};

TEST_P(Scheme, IsTestedInAnyCase)
{
    const SchemeCase& c = GetParam();
    EXPECT_EQ(startsWithHttp(c.text), c.http) << c.text;
    EXPECT_EQ(startsWithWebScheme(c.text), c.web) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Scheme,
    ::testing::Values(SchemeCase{"http://h/", true, true}, SchemeCase{"HTTP://h", true, true},
                      SchemeCase{"HtTpS://h", false, true}, SchemeCase{"http:/h", false, false},
                      SchemeCase{" http://h", false, false}, SchemeCase{"ftp://h", false, false},
                      SchemeCase{"http", false, false}, SchemeCase{"", false, false},
                      SchemeCase{"http://", true, true}, SchemeCase{"httpx://a", false, false},
                      SchemeCase{"C:\\page.html", false, false}));

TEST(AsciiText, APrefixIsComparedWithTheTextFolded)
{
    // The prefix is given in lower case and the text is folded to match it; a text shorter than
    // the prefix fails, and an empty prefix always matches.
    EXPECT_TRUE(startsWithNoCase("Content-Length: 5", "content-length: "));
    EXPECT_FALSE(startsWithNoCase("Content-Lengt", "content-length"));
    EXPECT_TRUE(startsWithNoCase("x", ""));
}

} // namespace

TEST(AsciiText, TrimsBlanksOrBlanksAndControlsAtTheEndsOnly)
{
    // Blanks here are only spaces and tabs, so CR and LF survive trimBlanks; 0x7f at the end
    // survives even trimBlanksAndControls, while the leading 0x01 does not.
    struct
    {
        std::string text;
        std::string blanks;
        std::string controls;
    } cases[] = {
        {" \ta b\t ", "a b", "a b"},
        {"\r\n 12 \r\n", "\r\n 12 \r\n", "12"},
        {"\x01x\x7f", "\x01x\x7f", "x\x7f"},
        {" \t", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimBlanks(c.text), c.blanks) << c.text;
        EXPECT_EQ(trimBlanksAndControls(c.text), c.controls) << c.text;
    }
}
