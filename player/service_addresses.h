#pragma once
#include "deployment.h"

#include <string>

// The service's addresses that the player opens or requests. Texts are raw bytes
// (code page 936). Ids are inserted as they stand, unescaped, because the service reads them so.
namespace ServiceAddresses {

// The parameter page, on the service's web server, without a query.
std::string parameterPage(const Deployment& d);
// The stop report: stopReportPage followed by "?ID=", "&FlowID=" and "&PlaySec=".
std::string stopReportAddress(const std::string& stopReportPage, const std::string& userNo,
                              const std::string& flowNo, int playedSecs);
// The start report: startReportPage with "?ID=", "&ServiceID=", "&ServiceItemID=",
// "&ServiceItemName=", "&ReturnURL=" and "&MacAddr=" (values from a portal address keep their
// escapes).
std::string startReportAddress(const std::string& startReportPage, const std::string& userNo,
                               const std::string& serviceNo, const std::string& serviceItemNo,
                               const std::string& serviceItemText, const std::string& returnPage,
                               const std::string& macAddress);
// The portal's home: indexPage + "?qxid=" + userNo.
std::string portalHome(const std::string& indexPage, const std::string& userNo);
// The login page inside the portal, on the service's web server.
std::string loginPage(const Deployment& d);
// Account pages, on the account pages' server.
std::string accountServicePage(const Deployment& d, const std::string& userNo);
std::string registrationPage(const Deployment& d);
std::string userInfoPage(const Deployment& d, const std::string& userNo);
std::string helpPage(const Deployment& d);
// The instant-messenger contact link, always with the configured support number.
std::string messengerLink(const Deployment& d);
// An address as it goes to a browser: its bytes above 126 percent-escaped as they stand, so that
// a code page 936 text (a user id in "qxid=") reaches the service in the escapes that every other
// request of the player uses, where the browser would otherwise send UTF-8. A local file path
// (no web address) keeps its file name, which names a file here and is no text for the service,
// and has only its query and fragment escaped.
std::string browserAddress(const std::string& address);
// The gift acknowledgement, on the service's web server.
std::string giftAcknowledgement(const Deployment& d, const std::string& plovUserNo,
                                const std::string& transactionNo, const std::string& userNo);

} // namespace ServiceAddresses
