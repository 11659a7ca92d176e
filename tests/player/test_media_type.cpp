#include "media_type.h"

#include <gtest/gtest.h>

namespace {

struct TypeCase
{
    const char* name;
    const char* code;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    // byte by byte, so the name of a case stays on one line
    *os << '"';
    for (const char* p = c.name; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b >= 0x20 && b < 0x7f) {
            *os << *p;
        } else {
            const char* hex = "0123456789ABCDEF";
            *os << "\\x" << hex[b >> 4] << hex[b & 15];
        }
    }
    *os << '"';
}

class MediaType : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(MediaType, ComesFromTheFirstOrLastThreeCharacters)
{
    EXPECT_EQ(getMovieType(GetParam().name), GetParam().code) << "name '" << GetParam().name << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Names, MediaType,
    ::testing::Values(
        // three characters or fewer never have a code
        TypeCase{"mms", ""}, TypeCase{"avi", ""}, TypeCase{"MMS", ""}, TypeCase{".rm", ""},
        TypeCase{"", ""}, TypeCase{"a.rm", "01"},
        // played by the media control
        TypeCase{"clip.wmv", "00"}, TypeCase{"CLIP.WMV", "00"}, TypeCase{"Clip.WmV", "00"},
        TypeCase{"a.gtv", "00"}, TypeCase{"a.mpg", "00"}, TypeCase{"a.asf", "00"},
        TypeCase{"/home/u/a.avi", "00"}, TypeCase{"mms://host/live", "00"},
        TypeCase{"MmS://host/live", "00"},
        // refused
        TypeCase{"film.rmvb", "01"}, TypeCase{"film.RM", "01"},
        TypeCase{"rtsp://host/stream", "01"},
        // shown in a browser
        TypeCase{"page.html", "02"}, TypeCase{"page.shtml", "02"}, TypeCase{"page.aspx", "02"},
        TypeCase{"page.asp", "02"}, TypeCase{"page.htm", "02"}, TypeCase{"a.php", "02"},
        TypeCase{"a.jsp", "02"}, TypeCase{"anim.swf", "02"}, TypeCase{"http://h/p/", ""},
        // the prefix decides before the suffix, both ways
        TypeCase{"rtsp://host/clip.wmv", "01"}, TypeCase{"mms://host/film.rm", "00"},
        TypeCase{"mms://host/page.html", "00"},
        // endings outside the table
        TypeCase{"a.mp4", ""}, TypeCase{"a.mpeg", ""}, TypeCase{"a.wma", ""}, TypeCase{"a.mp3", ""},
        TypeCase{"a.wmvx", ""},
        // no parsing and no trimming
        TypeCase{"clip.wmv?id=1", ""}, TypeCase{"clip.wmv ", ""}, TypeCase{" mms://h/a", ""},
        TypeCase{"clip.wmv#t=1", ""},
        // only a to z fold: a byte of the code page next to the ending changes nothing
        TypeCase{"\xd3\xb0\xc6\xac.wmv", "00"}, TypeCase{"a.w\xcdv", ""}));

} // namespace

TEST(ProgrammeAddress, OnlyAddressesOfTheNetworkThatTheControlStreams)
{
    for (const char* name : {"http://h/clip.wmv", "HTTPS://h/a.avi", "mms://h/live",
                             "MMSH://h/live", "mmsh://h/a.asf"})
        EXPECT_TRUE(isProgrammeAddress(name)) << name;
    for (const char* name :
         {"file:///home/u/clip.avi", "/home/u/clip.avi", "clip.wmv", "mmst://h/live",
          "rtsp://h/a.wmv", "ftp://h/a.wmv", "smb://h/a.wmv", " http://h/a.wmv", "http:/h/a.wmv",
          "mms:clip.wmv", "av://lavfi:testsrc.wmv", "", "\xd3\xb0.wmv"})
        EXPECT_FALSE(isProgrammeAddress(name)) << name;
}
