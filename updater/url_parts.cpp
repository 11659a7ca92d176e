#include "url_parts.h"

#include <string_view>

namespace {

constexpr std::string_view HttpScheme = "http://";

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
    if (startsWithHttpScheme(text))
        text.remove_prefix(HttpScheme.size());
    return text;
}

} // namespace

bool startsWithHttpScheme(std::string_view address)
{
    if (address.size() < HttpScheme.size())
        return false;
    for (std::size_t i = 0; i < HttpScheme.size(); ++i)
        if (asciiLower(address[i]) != HttpScheme[i])
            return false;
    return true;
}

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
