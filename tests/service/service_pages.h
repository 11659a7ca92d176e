#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TestService;

// The pages of the service that the player asks for: the parameter page, the portal's home page,
// the advertisement page, the play-time message page, the closing page, the start and stop reports,
// the gift acknowledgement and a short clip that the portal's programme links play. Tests change a
// copy of the defaults and register it; registering again replaces the pages, and the service
// records every request.
namespace ServicePaths {
inline constexpr const char* parameters = "/zelmora/newzelmora/parameter30.aspx";
inline constexpr const char* home = "/zelmora/index.html";
inline constexpr const char* ads = "/zelmora/ads.html";
inline constexpr const char* message = "/zelmora/message.html";
inline constexpr const char* close = "/zelmora/close.html";
inline constexpr const char* startReport = "/zelmora/newzelmora/collectStart.aspx";
inline constexpr const char* stopReport = "/zelmora/newzelmora/collectStop.aspx";
inline constexpr const char* gift = "/zelmora/newzelmora/presentServerSave.aspx";
inline constexpr const char* clip = "/zelmora/media/clip.wmv";
// A portal page made of frames: the top page holds two frames of the portal's news.
inline constexpr const char* framedHome = "/zelmora/framed.html";
inline constexpr const char* frame = "/zelmora/news.html";
} // namespace ServicePaths

struct ServiceConfig
{
    // The parameter page's items in page order, values as code page 936 bytes. A name that is
    // not listed is not on the page.
    std::vector<std::pair<std::string, std::string>> parameters;
    // Status of the parameter page; anything but 2xx makes the player's fetch fail.
    int parameterStatus = 200;
    // Body of the stop report's answer: exactly "1" accepts the report.
    std::string stopAnswer = "1";
    // Body of the gift acknowledgement's answer; the player ignores it.
    std::string giftAnswer = "1";
    // Body of the start report's answer.
    std::string startAnswer = "FlowID=20001;UserID=10001;ServerTime=1765800000";
    // The key that the portal's home page scrambles its programme links with.
    std::uint16_t portalKey = 0;

    // All fourteen names, with the addresses pointing at base ("http://127.0.0.1:8480"): the
    // portal's home, the advertisement page and the reports of this service, version 5 (no update),
    // reports switched on, an hour of paid playing a day; programme links scrambled with the
    // default deployment's portal key, leading to the clip.
    static ServiceConfig defaults(const std::string& base);

    // The value of name, empty when the page lacks it.
    std::string parameter(const std::string& name) const;
    // Replaces the value of name, or adds name at the end of the page.
    void setParameter(const std::string& name, std::string value);
    // Takes name off the page.
    void removeParameter(const std::string& name);
    // The page's text: "name=value" items joined by ";", nothing after the last value.
    std::string parameterPage() const;
};

// The targets that service saw for path (a target up to "?"), in order of arrival.
std::vector<std::string> requestTargets(const TestService& service, std::string_view path);

// Registers every page of config on service, replacing earlier ones. "/" serves the portal's home
// page too, so a retry link to the server's root reaches the portal.
void registerServicePages(TestService& service, const ServiceConfig& config);

// What the portal server does to a media address for a programme link: Base64, then every byte
// XOR-ed with the high byte of key plus the scrambled byte before it (key alone for the first).
std::string scrambleText(std::string_view base64, std::uint16_t key);
// The text after "#" of a programme link to mediaAddress: scrambled, with every byte outside the
// unreserved characters of an address percent-escaped, so the link survives the browser.
std::string programmeLink(std::string_view mediaAddress, std::uint16_t key);
// A short WMV clip (3 s, 320x240, about 200 KB) made with ffmpeg the first time it is asked for
// and kept beside the program; empty when it cannot be made.
std::string clipFile();
