// The SWF writer's files, read back tag by tag.
#include "swf_writer.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// One tag as the parser found it: its code and the length of its body in bytes.
struct Tag
{
    int code;
    std::size_t length;
};

struct Parsed
{
    int version = 0;
    std::uint32_t fileLength = 0;
    double frameRate = 0;
    int frameCount = 0;
    std::vector<Tag> tags;
};

// Reads bytes little-endian, from the last byte back to the first: bytes 80 0C read as 0x0C80,
// which is 3200. b.at throws on reading past the end.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + i);
    return v;
}

// Walks an uncompressed SWF: header, stage rectangle, frame rate and frame count, then each tag in
// turn.
Parsed parse(const std::vector<std::uint8_t>& b)
{
    Parsed p;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "FWS");
    p.version = b.at(3);
    p.fileLength = le(b, 4, 4);
    // The rectangle's top 5 bits give nbits, the width of each of its 4 fields.
    int nbits = b.at(8) >> 3;
    // For nbits 15: 5 + 60 bits, rounded up, is 9 bytes, so the frame rate starts at byte 17.
    std::size_t at = 8 + (5 + 4 * nbits + 7) / 8;
    // The frame rate is 8.8 fixed point: 3200 / 256 = 12.5.
    p.frameRate = le(b, at, 2) / 256.0;
    p.frameCount = static_cast<int>(le(b, at + 2, 2));
    at += 4;
    while (at < b.size()) {
        std::uint32_t head = le(b, at, 2);
        at += 2;
        // The low 6 bits give a short body length; 0x3f means a 4-byte length follows.
        std::size_t length = head & 0x3f;
        if (length == 0x3f) {
            length = le(b, at, 4);
            at += 4;
        }
        // The top 10 bits of the head are the tag code.
        p.tags.push_back({static_cast<int>(head >> 6), length});
        at += length;
    }
    // Tags must end exactly at the end of the file, with no bytes left over and none missing.
    EXPECT_EQ(at, b.size()) << "the last tag runs past the end";
    return p;
}

int count(const Parsed& p, int code)
{
    int n = 0;
    for (const Tag& t : p.tags)
        n += t.code == code;
    return n;
}

TEST(SwfWriter, WritesAWellFormedMovie)
{
    SwfMovie m;
    m.frameRate = 12.5;
    // Two rectangles, then one, then none: 3 shapes placed in all, and 2 depths removed when
    // frames drop them.
    m.frames = {
        {{0, 0, 10, 10, 0xff0000}, {5, 5, 20, 20, 0x00ff00}}, {{1, 1, 10, 10, 0xff0000}}, {}};
    auto bytes = swfBytes(m);
    Parsed p = parse(bytes);
    EXPECT_EQ(p.fileLength, bytes.size());
    EXPECT_EQ(p.frameCount, 3);
    EXPECT_DOUBLE_EQ(p.frameRate, 12.5);
    ASSERT_FALSE(p.tags.empty());
    EXPECT_EQ(p.tags.front().code, 9); // background first
    EXPECT_EQ(p.tags.back().code, 0);  // End last
    EXPECT_EQ(count(p, 1), 3);         // ShowFrame per frame
    EXPECT_EQ(count(p, 2), 3);         // a shape per rectangle shown
    EXPECT_EQ(count(p, 26), 3);
    EXPECT_EQ(count(p, 28), 2); // the depths a frame no longer lists are cleared
}

TEST(SwfWriter, TheDefaultMovieIsLongerThanAMomentAndFitsTheAdvertisementPanel)
{
    SwfMovie m = defaultMovie();
    EXPECT_EQ(m.width, 421);
    EXPECT_EQ(m.height, 268);
    Parsed p = parse(swfBytes(m));
    // frameRate is a double, so the division gives the movie's length in seconds.
    EXPECT_GE(p.frameCount / p.frameRate, 2.0);
    EXPECT_EQ(count(p, 1), p.frameCount);
}

TEST(SwfWriter, RefusesMoviesItCannotWrite)
{
    SwfMovie noFrames;
    SwfMovie flatRect;
    // A rectangle with zero width.
    flatRect.frames = {{{0, 0, 0, 10, 0}}};
    SwfMovie huge;
    huge.width = 9000;
    huge.frames = {{}};
    // Each malformed movie must be refused with invalid_argument, not written.
    for (const SwfMovie* m : {&noFrames, &flatRect, &huge})
        EXPECT_THROW(swfBytes(*m), std::invalid_argument);
    // /proc/version is a file, so no file can be created beneath it and writing must fail.
    EXPECT_THROW(writeSwfFile("/proc/version/x.swf", defaultMovie()), std::runtime_error);
}

} // namespace
