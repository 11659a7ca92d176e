#include "url_parts.h"

#include <string_view>

namespace {

bool isBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The address without blanks and controls at its ends and without a leading "http://".
std::string_view withoutScheme(std::string_view text)
{
    while (!text.empty() && isBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrControl(text.back()))
        text.remove_suffix(1);
    constexpr std::string_view scheme = "http://";
    if (text.size() >= scheme.size()) {
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = asciiLower(text[i]) == scheme[i];
        if (same)
            text.remove_prefix(scheme.size());
    }
    return text;
}

} // namespace

std::string UrlHost(const std::string& address)
{
    std::string_view text = withoutScheme(address);
    return std::string(text.substr(0, text.find('/')));
}

std::string UrlPath(const std::string& address)
{
    std::string_view text = withoutScheme(address);
    auto slash = text.find('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}
