// The player's viewing session: the start sequence's requests and setup.ini, the events of a
// viewing with their start and stop reports, and the play-time limit. The three windows share it;
// it holds no widget, so its tests need no window.
#include "player_session.h"

#include "answer_page.h"
#include "http_client.h"
#include "product_version.h"
#include "regional_settings.h"
#include "service_addresses.h"
#include "viewing_report.h"
#include "whole_number.h"

#include <exception>
#include <utility>

namespace {

// A number of our own settings file. Only the player writes the file, so a value that is no whole
// number was damaged outside it; failing on it at every start would stop the start sequence for
// good, even the update check that could mend the player.
std::optional<int> storedNumber(const std::string& text)
{
    try {
        return strToInt(text);
    } catch (const ConvertError&) {
        return std::nullopt;
    }
}

// The player's own version: the parameter page's offer is compared with it as a number at start
// and as text by the online-update command.
const int ownVersion = productVersion;
const char* const ownVersionText = productVersionText;

} // namespace

PlayerSession::PlayerSession(const Deployment& deployment, std::string setupFile)
    : PlayerSession(deployment, std::move(setupFile), RequestLimits{}, State{})
{
}

PlayerSession::PlayerSession(const Deployment& deployment, std::string setupFile,
                             RequestLimits limits, State start)
    : deployment_(deployment), setupFile_(std::move(setupFile)), limits_(limits),
      parameters_(std::move(start.parameters)), userNo_(std::move(start.userNo)),
      plovUserNo_(std::move(start.plovUserNo)), transactionNo_(std::move(start.transactionNo)),
      flowNo_(std::move(start.flowNo)), serviceNo_(std::move(start.serviceNo)),
      serviceItemNo_(std::move(start.serviceItemNo)),
      serviceItemText_(std::move(start.serviceItemText)), returnPage_(std::move(start.returnPage)),
      playedSecs_(start.playedSecs), startDue_(start.startDue), viewingOpen_(start.viewingOpen),
      paidItem_(start.paidItem)
{
}

std::string PlayerSession::fetch(const std::string& url) const
{
    HttpClient http(limits_);
    return http.get(url);
}

bool PlayerSession::fetchParameters(const std::string& offlineHome)
{
    std::string page;
    try {
        page = fetch(ServiceAddresses::parameterPage(deployment_));
    } catch (const std::exception&) {
        parameters_.indexPage = offlineHome;
        parameters_.playLimit.assign(1, '0');
        return false;
    }
    parameters_ = parseParameters(page);
    return true;
}

bool PlayerSession::readCounters()
{
    // What a write killed before its rename left beside the file goes at the next start.
    IniFile(setupFile_).removeLeftovers();
    SetupIni ini = setup();
    userNo_ = ini.userId();
    flowNo_ = ini.flowId();
    playedSecs_ = storedNumber(ini.playedSecs()).value_or(0);
    playDate_ = ini.date();

    const std::string today = Regional::todayText();
    const bool newDay = today != playDate_;
    if (newDay) {
        try {
            ini.setPlayedSecs(0);
            ini.setDate(today);
        } catch (const std::runtime_error& e) {
            throw SetupWriteError(e.what());
        }
    }
    return newDay;
}

std::optional<int> PlayerSession::storedVolumeKnob() const
{
    if (auto stored = setup().soundVolum())
        return storedNumber(*stored);
    return std::nullopt;
}

void PlayerSession::storeVolumeKnob(int left)
{
    setup().setSoundVolum(left);
}

void PlayerSession::settleOwedStopReport(bool newDay)
{
    SetupIni ini = setup();
    if (ini.issubmit() == "0") {
        try {
            if (sendStopReport())
                ini.setIssubmit("1");
        } catch (const std::exception&) {
            // Still owed: the next start sends it again.
        }
    }
    // The owed report above carried yesterday's seconds; today's allowance starts afresh.
    if (newDay)
        playedSecs_ = 0;
}

void PlayerSession::selectPaidItem(std::string serviceNo, std::string serviceItemNo,
                                   std::string serviceItemText, std::string returnPage)
{
    serviceNo_ = std::move(serviceNo);
    serviceItemNo_ = std::move(serviceItemNo);
    serviceItemText_ = std::move(serviceItemText);
    returnPage_ = std::move(returnPage);
    paidItem_ = true;
    startDue_ = true;
}

void PlayerSession::logIn(std::string userNo, std::string userName, std::string vipMark,
                          std::string plovUserNo, std::string transactionNo)
{
    userNo_ = std::move(userNo);
    userName_ = std::move(userName);
    vipMark_ = std::move(vipMark);
    plovUserNo_ = std::move(plovUserNo);
    transactionNo_ = std::move(transactionNo);
}

void PlayerSession::resetViewing()
{
    startDue_ = true;
    paidItem_ = false;
    playedSecs_ = 0;
}

bool PlayerSession::sendStartReport()
{
    if (!startDue_ || !reportsOn())
        return false;
    try {
        const std::string answer = fetch(ServiceAddresses::startReportAddress(
            parameters_.startReportPage, userNo_, serviceNo_, serviceItemNo_, serviceItemText_,
            returnPage_, GetMacAddress()));
        startDue_ = false;
        viewingOpen_ = true;
        flowNo_ = getValue(answer, "FlowID");
        userNo_ = getValue(answer, "UserID");
        // Not used, but an answer without a whole number here is no valid answer of the service.
        strToInt(getValue(answer, "ServerTime"));
        SetupIni ini = setup();
        ini.setUserId(userNo_);
        ini.setFlowId(flowNo_);
        ini.setSec("0");
        ini.setIssubmit("0");
        ini.setPlayedSecs(playedSecs_);
        return true;
    } catch (const std::exception&) {
        // A failed request leaves the report due: the next change in the playing state tries
        // again. The reports are the service's bookkeeping; playback goes on without them.
        return false;
    }
}

void PlayerSession::viewingStopped()
{
    // One stop report per viewing: a stop after a stop (a programme that could not be opened
    // after one that ended) has no flow of its own to close.
    if (!reportsOn() || !viewingOpen_)
        return;
    viewingOpen_ = false;
    // Whatever the service answers, the next playing state starts a new viewing.
    startDue_ = true;
    try {
        const bool accepted = sendStopReport();
        SetupIni ini = setup();
        if (accepted)
            ini.setIssubmit("1");
        ini.setPlayedSecs(playedSecs_);
    } catch (const std::exception&) {
        // setup.ini still owes it; the next start sends it again.
    }
}

bool PlayerSession::limitReached()
{
    int limit = 0;
    try {
        limit = strToInt(parameters_.playLimit);
    } catch (const ConvertError&) {
        // A box every second would make the player unusable; without a limit nothing is stopped.
        return false;
    }
    if (playedSecs_ >= limit && paidItem_) {
        startDue_ = true;
        return true;
    }
    return false;
}

void PlayerSession::acknowledgeGift()
{
    try {
        fetch(ServiceAddresses::giftAcknowledgement(deployment_, plovUserNo_, transactionNo_,
                                                    userNo_));
    } catch (...) {
        // The acknowledgement is best effort: the notice closes whatever became of it.
    }
}

std::string PlayerSession::portalHome() const
{
    return ServiceAddresses::portalHome(parameters_.indexPage, userNo_);
}

bool PlayerSession::newerVersionOffered() const
{
    return strToInt(parameters_.newVersion) > ownVersion;
}

bool PlayerSession::ownVersionOffered() const
{
    return parameters_.newVersion == ownVersionText;
}

bool PlayerSession::sendStopReport()
{
    return fetch(ServiceAddresses::stopReportAddress(parameters_.stopReportPage, userNo_, flowNo_,
                                                     playedSecs_)) == "1";
}
