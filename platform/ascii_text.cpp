/*
 * ASCII-only helpers: trimming both ends by a byte test, A–Z case folding, case-blind prefix tests
 * and hex escaping, each byte judged alone.
 */
#include "ascii_text.h"

namespace {

// Returns a view into the caller's text, valid only while that text lives; text made wholly of
// trimmed bytes gives an empty view.
std::string_view trimmed(std::string_view text, bool (*trims)(char))
{
    while (!text.empty() && trims(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && trims(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view trimBlanks(std::string_view text)
{
    return trimmed(text, isBlank);
}

std::string_view trimBlanksAndControls(std::string_view text)
{
    return trimmed(text, isBlankOrControl);
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

// Only text is folded, so a lowerPrefix holding upper-case letters never matches.
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (asciiLower(text[i]) != lowerPrefix[i])
            return false;
    }
    return true;
}

std::string hexEscaped(std::string_view text, std::string_view prefix,
                       bool (*escape)(unsigned char))
{
    // An escaped byte becomes prefix, high digit, low digit: 0x0A with "%" gives "%0A".
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (escape(c)) {
            out += prefix;
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

bool startsWithHttp(std::string_view text)
{
    return startsWithNoCase(text, "http://");
}

bool startsWithWebScheme(std::string_view text)
{
    return startsWithHttp(text) || startsWithNoCase(text, "https://");
}
