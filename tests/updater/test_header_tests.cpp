/*
 * Checks the header-line tests used while reading an HTTP response: the Content-Length parser over
 * a parameterised table, and the Content-Range and chunked Transfer-Encoding matchers over a few
 * lines each. Every input is one raw header line ending in CR LF.
 */
#include "header_tests.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

struct LengthCase
{
    const char* line;
    std::optional<std::int32_t> length; // nothing: the line is not a Content-Length line
    bool fails = false;                 // the line matches but its value is no length
};

// gtest calls this PrintTo to show a failing parameter. It prints the line cut at the CR so that
// the output carries no line ending.
void PrintTo(const LengthCase& c, std::ostream* os)
{
    std::string line = c.line;
    *os << '"' << line.substr(0, line.find('\r')) << '"';
}

class ContentLength : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(ContentLength, RecognisesTheLineAndItsValue)
{
    const LengthCase& c = GetParam();
    // A matching line with a bad value must throw LengthError. nullopt is kept for lines that are
    // not Content-Length lines at all.
    if (c.fails) {
        EXPECT_THROW(ContentLengthTest(c.line), LengthError);
        return;
    }
    EXPECT_EQ(ContentLengthTest(c.line), c.length);
}

// Trailing blanks and tabs after the number, and several blanks after the colon, are accepted.
// 2147483647 is the largest accepted value, and 2147483648 already throws.
INSTANTIATE_TEST_SUITE_P(
    Lines, ContentLength,
    ::testing::Values(
        LengthCase{"Content-Length: 42\r\n", 42}, LengthCase{"content-length: 42\r\n", 42},
        LengthCase{"CONTENT-LENGTH: 42\r\n", 42}, LengthCase{"Content-Length: 42  \t \r\n", 42},
        LengthCase{"Content-Length:   42\r\n", 42}, LengthCase{"Content-Length: 0\r\n", 0},
        LengthCase{"Content-Length: 2147483647\r\n", 2147483647},
        // Exactly one blank after the colon, and only at the line's start.
        LengthCase{"Content-Length:42\r\n", std::nullopt},
        LengthCase{"Content-Length :42\r\n", std::nullopt},
        LengthCase{" Content-Length: 42\r\n", std::nullopt},
        LengthCase{"X-Content-Length: 42\r\n", std::nullopt},
        LengthCase{"Content-Range: bytes 0-1/2\r\n", std::nullopt},
        LengthCase{"\r\n", std::nullopt},
        // Matching lines whose value is no 32-bit length.
        LengthCase{"Content-Length: abc\r\n", std::nullopt, true},
        LengthCase{"Content-Length: 2147483648\r\n", std::nullopt, true},
        LengthCase{"Content-Length: 99999999999999999999\r\n", std::nullopt, true},
        LengthCase{"Content-Length: -5\r\n", std::nullopt, true},
        LengthCase{"Content-Length: 4 2\r\n", std::nullopt, true},
        LengthCase{"Content-Length: \r\n", std::nullopt, true}));

// A longer name or a leading blank does not match, and the value after the colon is not inspected,
// even when empty.
TEST(ContentRange, MatchesTheNameAtTheLineStartInAnyCase)
{
    EXPECT_TRUE(ContentRangeTest("Content-Range: bytes 0-9/10\r\n"));
    EXPECT_TRUE(ContentRangeTest("CONTENT-RANGE:bytes */10\r\n"));
    EXPECT_TRUE(ContentRangeTest("content-range:\r\n"));
    EXPECT_FALSE(ContentRangeTest("Content-Ranges: x\r\n"));
    EXPECT_FALSE(ContentRangeTest(" Content-Range: bytes 0-9/10\r\n"));
    EXPECT_FALSE(ContentRangeTest("Accept-Ranges: bytes\r\n"));
}

// "chunked" is found anywhere in a comma list in any case, but only on a Transfer-Encoding line.
TEST(Chunked, SeesChunkFramingNamedInTheTransferEncoding)
{
    EXPECT_TRUE(ChunkedTest("Transfer-Encoding: chunked\r\n"));
    EXPECT_TRUE(ChunkedTest("transfer-encoding: gzip, CHUNKED\r\n"));
    EXPECT_FALSE(ChunkedTest("Transfer-Encoding: identity\r\n"));
    EXPECT_FALSE(ChunkedTest("X-Note: chunked\r\n"));
}

} // namespace
