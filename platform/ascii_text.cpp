#include "ascii_text.h"

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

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

bool startsWithHttp(std::string_view text)
{
    return startsWithNoCase(text, "http://");
}

bool startsWithWebScheme(std::string_view text)
{
    return startsWithHttp(text) || startsWithNoCase(text, "https://");
}
