/*
 * Serializes a movie of solid rectangles into an uncompressed SWF byte stream and writes it to a
 * file. swfBytes checks the movie and writes the header fields. For each frame it then emits a
 * fresh shape per rectangle, places it at depth index+1, clears depths the frame no longer uses
 * and ends the frame. The helpers all append to one byte vector: u8/u16/u32 write little-endian
 * integers, BitWriter packs bit fields, and tag wraps each body in a record header.
 */
#include "swf_writer.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace {

// SWF coordinates are in twips, twenty per pixel, so every pixel value is multiplied by this
// before encoding.
constexpr int twips = 20;

// SWF packs rectangles, matrices and shape records as big-endian bit fields.
class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    ~BitWriter() { align(); }

    // Writes the low count bits of value, most significant first, starting a new zero byte
    // whenever the last one is full; used_ counts bits already filled in that byte.
    void bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ == 0)
                out_.push_back(0);
            if ((value >> i) & 1u)
                out_.back() |= static_cast<std::uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    // Negative values go out as two's complement of the chosen width, e.g. -3 in 3 bits keeps the
    // low bits 101.
    void signedBits(std::int32_t value, int count)
    {
        bits(static_cast<std::uint32_t>(value), count);
    }
    // Only resets the position, so the next bits() call opens a new byte and the unused low bits
    // of the current byte stay zero.
    void align() { used_ = 0; }

private:
    std::vector<std::uint8_t>& out_;
    int used_ = 0;
};

// Bits needed to hold value as a signed field.
int signedWidth(std::int32_t value)
{
    // Grows n until value fits -2^(n-1) to 2^(n-1)-1; for 8420 (421 pixels in twips) it stops at
    // 15.
    int n = 1;
    while (value < -(1 << (n - 1)) || value >= (1 << (n - 1)))
        ++n;
    return n;
}

void u8(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(v & 0xff);
}
// Low byte first; u32 does the same with its two 16-bit halves.
void u16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    u8(out, v);
    u8(out, v >> 8);
}
void u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    u16(out, v);
    u16(out, v >> 16);
}
void putRgb(std::vector<std::uint8_t>& out, std::uint32_t c)
{
    // Splits a 0xRRGGBB value into red, green, blue bytes.
    u8(out, c >> 16);
    u8(out, c >> 8);
    u8(out, c);
}

void putRect(std::vector<std::uint8_t>& out, std::int32_t xMin, std::int32_t xMax,
             std::int32_t yMin, std::int32_t yMax)
{
    // All four fields share the widest width any of them needs, stored first as a 5-bit count.
    int n = 1;
    for (auto v : {xMin, xMax, yMin, yMax})
        n = std::max(n, signedWidth(v));
    BitWriter w(out);
    w.bits(n, 5);
    for (auto v : {xMin, xMax, yMin, yMax})
        w.signedBits(v, n);
}

void tag(std::vector<std::uint8_t>& out, int code, const std::vector<std::uint8_t>& body)
{
    // Bodies under 63 bytes fit the 6-bit length in the short header, and 63 marks a following
    // 32-bit length; code 9 with a 3-byte body gives 9<<6|3 = 0x0243, written 43 02.
    if (body.size() < 0x3f) {
        u16(out, (code << 6) | static_cast<int>(body.size()));
    } else {
        u16(out, (code << 6) | 0x3f);
        u32(out, static_cast<std::uint32_t>(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
}

// DefineShape: one rectangle at the origin with a solid fill and no outline.
std::vector<std::uint8_t> defineShape(int id, const SwfRect& r)
{
    // Bounds run from the origin to the size in twips; placeObject's matrix moves the shape into
    // position.
    std::int32_t w = r.width * twips, h = r.height * twips;
    std::vector<std::uint8_t> b;
    u16(b, id);
    putRect(b, 0, w, 0, h);
    u8(b, 1); // one fill style
    u8(b, 0x00);
    putRgb(b, r.rgb);
    u8(b, 0); // no line styles
    // Sets 1 fill-index bit and 0 line-index bits, the widths the style-change record below relies
    // on.
    u8(b, (1 << 4) | 0);
    BitWriter bits(b);
    // Style change: select fill style 1, move to the origin.
    bits.bits(0, 1);
    // Flags select only a fill-style-1 change and a move-to; after the two zero moves, the 1-bit
    // index picks the single fill style.
    bits.bits(0b00101, 5);
    bits.bits(1, 5);
    bits.signedBits(0, 1);
    bits.signedBits(0, 1);
    bits.bits(1, 1);
    // Four straight edges, clockwise on screen.
    int n = std::max(signedWidth(w), signedWidth(h));
    n = std::max(n, signedWidth(-w));
    n = std::max(n, signedWidth(-h));
    auto edge = [&](bool vertical, std::int32_t delta) {
        bits.bits(1, 1); // edge record
        bits.bits(1, 1); // straight
        // The field stores the width minus 2.
        bits.bits(n - 2, 4);
        bits.bits(0, 1); // not a general line
        bits.bits(vertical ? 1 : 0, 1);
        bits.signedBits(delta, n);
    };
    edge(false, w);
    edge(true, h);
    edge(false, -w);
    edge(true, -h);
    bits.bits(0, 6); // end of shape
    return b;
}

std::vector<std::uint8_t> placeObject(int depth, int id, int x, int y, bool replace)
{
    std::vector<std::uint8_t> b;
    u8(b, 0x04 | 0x02 | (replace ? 0x01 : 0x00)); // matrix, character, move
    u16(b, depth);
    u16(b, id);
    std::int32_t tx = x * twips, ty = y * twips;
    // One width, written in 5 bits, covers both translation values.
    int n = std::max(signedWidth(tx), signedWidth(ty));
    BitWriter bits(b);
    bits.bits(0, 1); // no scale
    bits.bits(0, 1); // no rotation
    bits.bits(n, 5);
    bits.signedBits(tx, n);
    bits.signedBits(ty, n);
    return b;
}

std::vector<std::uint8_t> removeObject(int depth)
{
    std::vector<std::uint8_t> b;
    u16(b, depth);
    return b;
}

} // namespace

std::vector<std::uint8_t> swfBytes(const SwfMovie& movie)
{
    if (movie.frames.empty() || movie.frames.size() > 0xffff)
        throw std::invalid_argument("an SWF movie needs 1 to 65535 frames");
    if (movie.width <= 0 || movie.height <= 0 || movie.width > 8191 || movie.height > 8191)
        throw std::invalid_argument("SWF frame size out of range");
    if (!(movie.frameRate > 0 && movie.frameRate < 256))
        throw std::invalid_argument("SWF frame rate out of range");

    std::vector<std::uint8_t> body;
    putRect(body, 0, movie.width * twips, 0, movie.height * twips);
    // Frame rate is 8.8 fixed point: 12 fps becomes 3072, written 00 0C.
    u16(body, static_cast<std::uint32_t>(std::lround(movie.frameRate * 256)));
    u16(body, static_cast<std::uint32_t>(movie.frames.size()));

    tag(body, 9, [&] {
        std::vector<std::uint8_t> b;
        putRgb(b, movie.background);
        return b;
    }());

    int nextId = 1;
    std::size_t placed = 0; // depths 1..placed hold a rectangle
    for (const auto& frame : movie.frames) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const SwfRect& r = frame[i];
            if (r.width <= 0 || r.height <= 0)
                throw std::invalid_argument("an SWF rectangle needs a width and a height");
            if (nextId > 0xffff)
                throw std::invalid_argument("too many SWF shapes");
            // Every rectangle of every frame gets its own shape id, even if unchanged from the
            // last frame, so the default movie uses 288 ids.
            int id = nextId++;
            tag(body, 2, defineShape(id, r));
            // The move flag is set when the previous frame already held a shape at this depth, so
            // the new shape replaces it.
            tag(body, 26, placeObject(static_cast<int>(i) + 1, id, r.x, r.y, i < placed));
        }
        // Clears depths the previous frame used but this one does not; 6 placed then 4 now removes
        // depths 5 and 6.
        for (std::size_t depth = frame.size() + 1; depth <= placed; ++depth)
            tag(body, 28, removeObject(static_cast<int>(depth)));
        placed = frame.size();
        // Code 1 ends each frame; code 0 after the loop ends the movie.
        tag(body, 1, {});
    }
    tag(body, 0, {});

    // The length counts these 4 signature and version bytes plus the 4-byte length itself.
    std::vector<std::uint8_t> out{'F', 'W', 'S', 10};
    u32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void writeSwfFile(const std::string& path, const SwfMovie& movie)
{
    // Builds every byte before opening the file, so a rejected movie leaves any existing file
    // untouched.
    auto bytes = swfBytes(movie);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    f.close();
    // Checked after close, so a failed open, write or flush all raise this one error.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

SwfMovie defaultMovie()
{
    SwfMovie m;
    m.width = 421;
    m.height = 268;
    m.frameRate = 12;
    m.background = 0x10204a;
    const std::uint32_t colours[] = {0xe84a3c, 0xf5b82e, 0x3cb371, 0x3a8fd8};
    const int frames = 48;
    for (int f = 0; f < frames; ++f) {
        std::vector<SwfRect> frame;
        // A frame band, then four bars sliding in turn across it.
        frame.push_back({20, 20, m.width - 40, m.height - 40, 0x1c3570});
        for (int i = 0; i < 4; ++i) {
            // Each bar runs a quarter cycle behind the previous one and wraps at 1.0; frame 0, bar
            // 1 has phase 0.25, so x = 30 + int(0.25*301) = 105.
            double phase = std::fmod(f / double(frames) + i * 0.25, 1.0);
            int barW = 60;
            int x = 30 + static_cast<int>(phase * (m.width - 60 - barW));
            frame.push_back({x, 40 + i * 50, barW, 38, colours[i]});
        }
        // The progress strip is 381*(f+1)/48 pixels wide, 7 on the first frame and 381 on the
        // last; pushed last, it sits at depth 6, the highest.
        frame.push_back({20, m.height - 30, (m.width - 40) * (f + 1) / frames, 6, 0xffffff});
        m.frames.push_back(std::move(frame));
    }
    return m;
}
