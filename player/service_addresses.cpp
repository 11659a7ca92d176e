/*
 * Builds the service's page and request addresses by plain concatenation: fixed paths go onto the
 * deployment's hosts through http, and the report and portal addresses append their query
 * parameters to pages the service supplied. Only browserAddress escapes anything, and only bytes
 * above 126: in a web address it escapes them across the whole text, in any other text only from
 * its query or fragment on.
 */
#include "service_addresses.h"

#include "ascii_text.h"

namespace ServiceAddresses {

namespace {

// Every target passed here begins with "/", so hostPort is joined to it with no separator and
// carries no scheme of its own.
std::string http(const std::string& hostPort, const std::string& target)
{
    return "http://" + hostPort + target;
}

} // namespace

std::string parameterPage(const Deployment& d)
{
    return http(d.webServer, "/zelmora/newzelmora/parameter30.aspx");
}

std::string stopReportAddress(const std::string& stopReportPage, const std::string& userNo,
                              const std::string& flowNo, int playedSecs)
{
    // playedSecs goes through std::to_string, so 95 becomes "PlaySec=95" and a negative count
    // keeps its minus sign.
    return stopReportPage + "?ID=" + userNo + "&FlowID=" + flowNo +
           "&PlaySec=" + std::to_string(playedSecs);
}

std::string startReportAddress(const std::string& startReportPage, const std::string& userNo,
                               const std::string& serviceNo, const std::string& serviceItemNo,
                               const std::string& serviceItemText, const std::string& returnPage,
                               const std::string& macAddress)
{
    return startReportPage + "?ID=" + userNo + "&ServiceID=" + serviceNo +
           "&ServiceItemID=" + serviceItemNo + "&ServiceItemName=" + serviceItemText +
           "&ReturnURL=" + returnPage + "&MacAddr=" + macAddress;
}

std::string portalHome(const std::string& indexPage, const std::string& userNo)
{
    // The user number follows "?qxid=" directly, so indexPage is used as the bare page without a
    // query of its own.
    return indexPage + "?qxid=" + userNo;
}

std::string loginPage(const Deployment& d)
{
    return http(d.webServer, "/zelmora/newzelmora/check_tele_ip.aspx");
}

std::string accountServicePage(const Deployment& d, const std::string& userNo)
{
    return http(d.accountServer, "/user_edit_serv.aspx?qxid=" + userNo);
}

std::string registrationPage(const Deployment& d)
{
    return http(d.accountServer, "/reg.aspx");
}

std::string userInfoPage(const Deployment& d, const std::string& userNo)
{
    return http(d.accountServer, "/user_edit_info.aspx?qxid=" + userNo);
}

std::string helpPage(const Deployment& d)
{
    return http(d.accountServer, "/Help.aspx");
}

std::string messengerLink(const Deployment& d)
{
    // The messenger number and the product domain go in unescaped between fixed parameters, and
    // the host comes from the deployment rather than from the portal.
    return http(d.messengerHost,
                "/msgrd?V=1&Uin=" + d.messengerNumber + "&site=" + d.productDomain + "&Menu=yes");
}

std::string browserAddress(const std::string& address)
{
    // A web address is escaped from its first byte; any other text is escaped only from its first
    // "?" or "#", so a local path's file name stays as written.
    const std::size_t from = startsWithWebScheme(address) ? 0 : address.find_first_of("?#");
    // Text that is not a web address and has neither "?" nor "#" is returned unchanged, even when
    // it holds bytes above 126.
    if (from == std::string::npos)
        return address;
    // The part before from is kept as is and only the tail is escaped; bytes up to 126, among them
    // "?", "&", "=" and "#", pass through unchanged.
    return address.substr(0, from) + hexEscaped(std::string_view(address).substr(from), "%",
                                                [](unsigned char c) { return c > 126; });
}

std::string giftAcknowledgement(const Deployment& d, const std::string& plovUserNo,
                                const std::string& transactionNo, const std::string& userNo)
{
    return http(d.webServer, "/zelmora/newzelmora/presentServerSave.aspx?plovUserID=" + plovUserNo +
                                 "&transactionID=" + transactionNo + "&userID=" + userNo);
}

} // namespace ServiceAddresses
