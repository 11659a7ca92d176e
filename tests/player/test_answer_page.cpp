#include "answer_page.h"
#include "regional_settings.h"
#include "service_addresses.h"
#include "whole_number.h"

#include <gtest/gtest.h>

namespace {

struct ValueCase
{
    const char* page;
    const char* name;
    const char* value;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.page) << " " << c.name;
}

class AnswerValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(AnswerValue, IsTheTextBehindTheFirstNameAndEqualsSign)
{
    const auto& c = GetParam();
    EXPECT_EQ(getValue(c.page, c.name), c.value) << "page '" << c.page << "' name " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AnswerValue,
    ::testing::Values(ValueCase{"a=1;b=2", "b", "2"}, ValueCase{"a=1;b=2", "a", "1"},
                      ValueCase{"a=1;b=2", "c", ""},
                      // nothing is trimmed: the page's closing line break belongs to the value
                      ValueCase{"b=2\r\n", "b", "2\r\n"},
                      // not anchored at an item's start: the longer name that comes first wins
                      ValueCase{"xb=5;b=7", "b", "5"},
                      ValueCase{"qxUserID=9;UserID=3", "UserID", "9"}, ValueCase{"a=;b=2", "a", ""},
                      ValueCase{"a=1;b=2;", "b", "2"},
                      // the name's case counts, and a name without "=" is no match
                      ValueCase{"A=1;a=2", "a", "2"}, ValueCase{"b;b=4", "b", "4"},
                      ValueCase{"", "a", ""},
                      // a value runs to the first ";", even when it holds another "="
                      ValueCase{"url=http://h/p?x=1;y=2", "url", "http://h/p?x=1"}));

TEST(AnswerValue, KeepsBytesOfTheCodePage)
{
    // "标题" in code page 936; the value is returned byte for byte
    const std::string title = "\xb1\xea\xcc\xe2";
    EXPECT_EQ(getValue("warningTitle=" + title + ";x=1", "warningTitle"), title);
}

TEST(StopReportAddress, PutsTheValuesUnescapedInTheServicesOrder)
{
    EXPECT_EQ(ServiceAddresses::stopReportAddress("http://h/stop.aspx", "0", "0", 0),
              "http://h/stop.aspx?ID=0&FlowID=0&PlaySec=0");
    EXPECT_EQ(ServiceAddresses::stopReportAddress("http://h/s", "u 1&x", "f#2", 3600),
              "http://h/s?ID=u 1&x&FlowID=f#2&PlaySec=3600");
    EXPECT_EQ(ServiceAddresses::stopReportAddress("", "7", "8", -1), "?ID=7&FlowID=8&PlaySec=-1");
}

TEST(BrowserAddress, EscapesCodePage936BytesLikeEveryRequest)
{
    const struct
    {
        std::string address, escaped;
    } cases[] = {
        // "用户42" as a user id
        {"http://h/i.html?qxid=\xD3\xC3\xBB\xA7"
         "42",
         "http://h/i.html?qxid=%D3%C3%BB%A742"},
        {"HTTPS://h/\xB5\xE7/p?x=1#\xFF", "HTTPS://h/%B5%E7/p?x=1#%FF"},
        // what is ASCII stays as it is, escapes and "#" included
        {"http://h/p?a=%41&b=c d#f", "http://h/p?a=%41&b=c d#f"},
        {"http://h/i.html?qxid=", "http://h/i.html?qxid="},
        // a local page keeps its file name
        {"/opt/\xB5\xE7/message1.html?qxid=\xD3\xC3", "/opt/\xB5\xE7/message1.html?qxid=%D3%C3"},
        {"/opt/\xB5\xE7/zelmora.swf", "/opt/\xB5\xE7/zelmora.swf"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceAddresses::browserAddress(c.address), c.escaped) << c.address;
}

struct NumberCase
{
    const char* text;
    int value;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.text);
}

class WholeNumber : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(WholeNumber, Converts)
{
    EXPECT_EQ(strToInt(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Texts, WholeNumber,
                         ::testing::Values(NumberCase{"0", 0}, NumberCase{"5", 5},
                                           NumberCase{"05", 5}, NumberCase{"-36", -36},
                                           NumberCase{"+7", 7}, NumberCase{"  42", 42},
                                           NumberCase{"2147483647", 2147483647},
                                           NumberCase{"-2147483648", -2147483647 - 1}));

struct BadNumber
{
    std::string text;
    std::string shown; // the text as the message quotes it
};

void PrintTo(const BadNumber& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.text);
}

class NotAWholeNumber : public ::testing::TestWithParam<BadNumber>
{
};

TEST_P(NotAWholeNumber, ThrowsTheConversionMessage)
{
    const std::string& text = GetParam().text;
    try {
        strToInt(text);
        FAIL() << "no error for '" << text << "'";
    } catch (const ConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + GetParam().shown + "' is not a valid integer value");
    }
}

BadNumber same(const char* text)
{
    return {text, text};
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotAWholeNumber,
    ::testing::Values(same(""), same("abc"), same("5 "), same("1.5"), same("-"), same(" "),
                      same("12a"), same("2147483648"), same("-2147483649"),
                      same("99999999999999999999"),
                      // control bytes are shown, so that a NUL cannot cut the message short
                      BadNumber{"6\r\n", "6\\x0D\\x0A"},
                      BadNumber{std::string("9\0zz", 4), "9\\x00zz"}, BadNumber{"\x7F", "\\x7F"},
                      // code page 936 text ("用户") is shown as such
                      BadNumber{"\xD3\xC3\xBB\xA7", "\xE7\x94\xA8\xE6\x88\xB7"}));

} // namespace
