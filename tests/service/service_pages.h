#pragma once
#include <string>
#include <utility>
#include <vector>

class TestService;

// The pages of the service that the player asks for: the parameter page, the portal's home page,
// the advertisement page, the play-time message page, the closing page, the stop report and the
// gift acknowledgement. Tests change a copy of the defaults and register it; registering again
// replaces the pages, and the service records every request.
namespace ServicePaths {
inline constexpr const char* parameters = "/zelmora/newzelmora/parameter30.aspx";
inline constexpr const char* home = "/zelmora/index.html";
inline constexpr const char* ads = "/zelmora/ads.html";
inline constexpr const char* message = "/zelmora/message.html";
inline constexpr const char* close = "/zelmora/close.html";
inline constexpr const char* startReport = "/zelmora/newzelmora/collectStart.aspx";
inline constexpr const char* stopReport = "/zelmora/newzelmora/collectStop.aspx";
inline constexpr const char* gift = "/zelmora/newzelmora/presentServerSave.aspx";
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

    // All fourteen names, with the addresses pointing at base ("http://127.0.0.1:8480"): the
    // portal's home, the advertisement page and the reports of this service, version 5 (no update),
    // reports switched on, an hour of paid playing a day.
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

// Registers every page of config on service, replacing earlier ones. "/" serves the portal's home
// page too, so a retry link to the server's root reaches the portal.
void registerServicePages(TestService& service, const ServiceConfig& config);
