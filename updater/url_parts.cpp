#include "url_parts.h"

#include "ascii_text.h"

#include <string_view>

namespace {

constexpr std::string_view HttpScheme = "http://";

// The address without blanks and controls at its ends and without a leading "http://".
std::string_view withoutScheme(std::string_view text)
{
    text = trimBlanksAndControls(text);
    if (startsWithHttp(text))
        text.remove_prefix(HttpScheme.size());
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
