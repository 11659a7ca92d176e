/*
 * Supplies the configure-time service settings and splits the web server's host from its port.
 */
#include "deployment.h"

#include "deployment_config.h"

const Deployment& Deployment::defaults()
{
    // Built once, on the first call, from the configure-time values in member declaration order.
    static const Deployment d{ZELMORA_CFG_WEB_SERVER,     ZELMORA_CFG_ACCOUNT_SERVER,
                              ZELMORA_CFG_PRODUCT_HOME,   ZELMORA_CFG_PRODUCT_DOMAIN,
                              ZELMORA_CFG_MESSENGER_HOST, ZELMORA_CFG_MESSENGER_NUMBER,
                              ZELMORA_CFG_PHONE,          ZELMORA_CFG_WEB_DOMAIN,
                              static_cast<std::uint16_t>(ZELMORA_CFG_PORTAL_KEY),
                              ZELMORA_CFG_PUBLISHER_KEY};
    return d;
}

std::string Deployment::webServerHost() const
{
    // Cut at the first colon, so "host:8080" gives "host"; a value without a colon comes back
    // whole.
    auto colon = webServer.find(':');
    return colon == std::string::npos ? webServer : webServer.substr(0, colon);
}
