#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A movie of solid rectangles, one list per frame. A rectangle keeps its depth (its index in the
// list) from frame to frame, so a frame that lists fewer rectangles leaves the later depths empty.
struct SwfRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t rgb = 0; // 0xRRGGBB
};

struct SwfMovie
{
    int width = 421;  // pixels
    int height = 268; // pixels
    double frameRate = 12;
    std::uint32_t background = 0x000000;
    std::vector<std::vector<SwfRect>> frames;
};

// The bytes of an uncompressed ("FWS") SWF file of the movie. Throws std::invalid_argument for a
// movie without frames, a frame size out of range or a rectangle with no area.
std::vector<std::uint8_t> swfBytes(const SwfMovie& movie);

// Writes swfBytes(movie) to path; throws std::runtime_error when the file cannot be written.
void writeSwfFile(const std::string& path, const SwfMovie& movie);

// The player's own advertisement: coloured bars sliding over a dark background.
SwfMovie defaultMovie();
