/*
 * Classifies names and addresses for the player. getMovieType looks only at the upper-cased first
 * and last three bytes, and isProgrammeAddress checks the scheme with case folded.
 */
#include "media_type.h"

#include "ascii_text.h"

#include <array>

namespace {

template <std::size_t N> bool isOneOf(const std::string& s, const std::array<const char*, N>& set)
{
    for (const char* p : set) {
        if (s == p)
            return true;
    }
    return false;
}

} // namespace

std::string getMovieType(std::string_view name)
{
    // A name of exactly three bytes, "AVI" for one, also gets the empty code.
    if (name.size() <= 3)
        return {};
    const std::string head = asciiUpper(name.substr(0, 3));
    const std::string tail = asciiUpper(name.substr(name.size() - 3));
    if (head == "MMS")
        return std::string(MovieType::played);
    if (head == "RTS")
        return std::string(MovieType::refused);
    static const std::array<const char*, 5> played{"GTV", "WMV", "MPG", "ASF", "AVI"};
    // "MVB" catches names ending in ".rmvb". ".RM" keeps its dot, so only a ".rm" ending matches
    // it.
    static const std::array<const char*, 2> refused{".RM", "MVB"};
    // "TML" covers ".html" and "SPX" covers ".aspx".
    static const std::array<const char*, 7> browsed{"SWF", "HTM", "TML", "ASP",
                                                    "PHP", "SPX", "JSP"};
    if (isOneOf(tail, played))
        return std::string(MovieType::played);
    if (isOneOf(tail, refused))
        return std::string(MovieType::refused);
    if (isOneOf(tail, browsed))
        return std::string(MovieType::browsed);
    return {};
}

bool isProgrammeAddress(std::string_view name)
{
    return startsWithWebScheme(name) || startsWithNoCase(name, "mms://") ||
           startsWithNoCase(name, "mmsh://");
}
