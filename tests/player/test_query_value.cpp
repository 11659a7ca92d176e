// Reading values out of portal addresses and the scrambled text out of programme links.
#include "portal_link.h"
#include "query_value.h"
#include "service_pages.h"

#include "descrambler.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(QueryValue, ReadsTheWayThePortalWritesIt)
{
    struct Case
    {
        const char* address;
        const char* name;
        const char* value;
    } cases[] = {
        {"p?a=1&b=2", "b", "2"},
        {"p?a=1&b=2", "a", "1"},
        {"p?xa=5&a=1", "a", "1"},    // "&a=" before the bare form
        {"p?xa=5", "a", "5"},        // the bare form inside a longer name
        {"p?a=1#x&y", "a", "1#x"},   // "#" ends nothing
        {"p?a=%41", "a", "%41"},     // nothing decoded
        {"p?a=x+y z", "a", "x+y z"}, // nor trimmed
        {"p?a=", "a", ""},
        {"p?a=1", "b", ""},
        {"p?ab=1&a=2&a=3", "a", "2"},
        {"p?b=1?a=7&c", "a", "7"},
        {"", "a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reqeust(c.address, c.name), c.value) << c.address << " " << c.name;
}

TEST(ProgrammeLinkText, IsTheTextAfterTheFirstHashUnescaped)
{
    struct Case
    {
        const char* address;
        bool link;
        std::string text;
    } cases[] = {
        {"http://h/p#abc", true, "abc"},
        {"#abc", false, ""}, // a "#" as the first character is no link
        {"x#", true, ""},
        {"http://h/p", false, ""},
        {"http://h/p#a#b", true, "a#b"},
        {"http://h/p#%1A%7b%25z", true, std::string("\x1A{%z")},
        {"http://h/p#%zz%4", true, "%zz%4"}, // not an escape: kept
    };
    for (const auto& c : cases) {
        auto text = programmeLinkText(c.address);
        EXPECT_EQ(text.has_value(), c.link) << c.address;
        if (text) {
            EXPECT_EQ(*text, c.text) << c.address;
        }
    }
}

TEST(ProgrammeLinkText, ReadsBackTheLinksOfThePortal)
{
    for (std::uint16_t key : {0, 23456, 65535}) {
        const std::string media = "http://127.0.0.1:8480/zelmora/media/clip.wmv";
        auto text = programmeLinkText("http://127.0.0.1:8480/zelmora/index.html?qxid=#" +
                                      programmeLink(media, key));
        ASSERT_TRUE(text);
        EXPECT_EQ(DescrambleText(*text, key), media);
    }
}

} // namespace
