#pragma once
#include <string>
#include <string_view>

// The media type code of a file name or an address: "00" the media control plays it, "01"
// RealMedia and RTSP, which the player refuses, "02" web pages and Flash animations, which a
// browser shows, or the empty code. Only the first three bytes ("MMS", "RTS") and, failing those,
// the last three decide, with a to z folded to upper case; a name of three bytes or fewer has the
// empty code. Nothing is parsed or trimmed, so "clip.wmv?id=1" has the empty code.
std::string getMovieType(std::string_view name);

// True when a programme link of the portal may hand name to the media control: an address of
// the network that begins with "http://", "https://", "mms://" or "mmsh://", the scheme in any
// case. Local files and every other protocol are not programmes.
bool isProgrammeAddress(std::string_view name);

// The codes getMovieType gives.
namespace MovieType {
inline constexpr std::string_view played = "00";  // the media control plays it
inline constexpr std::string_view refused = "01"; // RealMedia and RTSP: stopped and closed
inline constexpr std::string_view browsed = "02"; // a web page or animation for a browser
} // namespace MovieType
