#pragma once
#include <cstdint>
#include <string>

// Where the service lives. Windows and tests take it by reference, so a test can point a window at
// its own server; the defaults come from the configure-time settings.
struct Deployment
{
    std::string webServer;       // host[:port] of the service's web server
    std::string accountServer;   // host[:port] of the account pages' server
    std::string productHome;     // full address of the product's home page
    std::string productDomain;   // domain named in the messenger contact link
    std::string messengerHost;   // host[:port] of the instant-messenger contact service
    std::string messengerNumber; // support messenger number
    std::string phone;           // customer-service phone number
    std::string webDomain;       // web domain shown in the updater's caption
    std::uint16_t portalKey = 0; // shared with the portal server that scrambles programme links
    std::string publisherKey;    // publisher's Ed25519 public key, hex

    // The configure-time defaults.
    static const Deployment& defaults();

    // host name of webServer without any port
    std::string webServerHost() const;
};
