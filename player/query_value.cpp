/*
 * Finds a query parameter's value by trying the leads "?", "&" and then none, in that order, and
 * cutting the value at the next "&".
 */
#include "query_value.h"

std::string Reqeust(std::string_view address, std::string_view name)
{
    const std::string key = std::string(name) + "=";
    std::size_t start = std::string_view::npos;
    for (const char* lead : {"?", "&", ""}) {
        auto at = address.find(lead + key);
        if (at != std::string_view::npos) {
            // For "a.aspx?id=7&x=1" and name "id", the "?" lead matches at 6, so start is 6 + 1 +
            // 3 = 10 and the value is "7".
            start = at + std::char_traits<char>::length(lead) + key.size();
            break;
        }
    }
    if (start == std::string_view::npos)
        return {};
    auto rest = address.substr(start);
    return std::string(rest.substr(0, rest.find('&')));
}
