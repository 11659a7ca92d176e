/*
 * Unscrambles portal media addresses. DescrambleText undoes the XOR chain byte by byte and hands
 * the resulting Base64 text to DecodeBase64, which maps each digit through Base64Index.
 */
#include "descrambler.h"

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

} // namespace

int Base64Index(char c)
{
    auto at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string DecodeBase64(std::string_view text)
{
    std::string result;
    for (std::size_t group = 0; group + 4 <= text.size(); group += 4) {
        // Taken as bytes, so "=" is 64 and a foreign byte is 255.
        auto index = [&](std::size_t i) {
            return static_cast<std::uint8_t>(Base64Index(text[group + i]));
        };
        const unsigned a = index(0), b = index(1), c = index(2), d = index(3);
        // Each group of four 6-bit values yields up to three bytes, and the masks keep shifted
        // values within a byte. "TWFu" gives 19, 22, 5, 46 and so the bytes 77, 97, 110.
        result += static_cast<char>(((a * 4) & 0xFF) | (b / 16));
        if (c == 64)
            break;
        result += static_cast<char>(((b * 16) & 0xFF) | (c / 4));
        if (d == 64)
            break;
        result += static_cast<char>(((c * 64) & 0xFF) | d);
    }
    return result;
}

std::string DescrambleText(std::string_view text, std::uint16_t key)
{
    std::string base64(text.size(), '\0');
    unsigned r = key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto in = static_cast<std::uint8_t>(text[i]);
        // The first byte is XOR-ed with the key's own high byte, and later ones with the high byte
        // of key plus the previous scrambled byte. A carry can therefore change the mask: key
        // 0x01F0 and scrambled byte 0x20 give r = 0x0210, so the next mask is 0x02.
        base64[i] = static_cast<char>(in ^ ((r >> 8) & 0xFF));
        // From the key itself each time, with the scrambled byte, not the plain one.
        r = key + in;
    }
    return DecodeBase64(base64);
}
