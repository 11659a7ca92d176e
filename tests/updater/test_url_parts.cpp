#include "url_parts.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct SplitCase
{
    const char* address;
    const char* host;
    const char* path;
};

// Test names stay printable: controls and bytes above 126 show as escapes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    static const char hex[] = "0123456789ABCDEF";
    *os << '"';
    for (const char* p = c.address; *p; ++p) {
        auto b = static_cast<unsigned char>(*p);
        if (b < 32 || b > 126)
            *os << "\\x" << hex[b >> 4] << hex[b & 15];
        else
            *os << *p;
    }
    *os << '"';
}

class UrlSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(UrlSplit, GivesHostAndPath)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(UrlHost(c.address), c.host);
    EXPECT_EQ(UrlPath(c.address), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UrlSplit,
    ::testing::Values(
        // Only the scheme's letters are folded; the rest keeps its case.
        SplitCase{"HTTP://Srv/Up/A.exe", "Srv", "Up/A.exe"},
        SplitCase{"hTtP://srv/up/a.exe", "srv", "up/a.exe"},
        // Blanks and controls at both ends go; the scheme is optional.
        SplitCase{" \t srv/up/a.exe \r\n", "srv", "up/a.exe"}, SplitCase{"srv", "srv", "srv"},
        SplitCase{"http://srv", "srv", "srv"},
        // No other scheme is known: it stays, and its "//" splits the text.
        SplitCase{"https://srv/up/a.exe", "https:", "/srv/up/a.exe"},
        // A port stays in the host text, a query in the path; nothing is unescaped.
        SplitCase{"srv:8080/up/a.exe", "srv:8080", "up/a.exe"},
        SplitCase{"http://srv/up/a%20b.exe?x=1/2", "srv", "up/a%20b.exe?x=1/2"},
        SplitCase{"http://srv/up/a b\xB2\xE2.exe", "srv", "up/a b\xB2\xE2.exe"},
        SplitCase{"http:/srv/a", "http:", "srv/a"}, SplitCase{"", "", ""}));

} // namespace
