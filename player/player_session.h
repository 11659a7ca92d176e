#pragma once
#include "app_path.h"
#include "deployment.h"
#include "http_client.h"
#include "service_parameters.h"
#include "setup_ini.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// setup.ini could not be written where the start sequence goes on without it.
struct SetupWriteError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The player's session with the service: the parameters of this run, the logged-in user, the
// selected paid item, the flow of the current viewing, the paid seconds counted today with their
// limit, whether a start report is due, and the start and stop reports. It holds no widget: the
// three windows share one session and ask it, and it is the one place that makes the player's
// requests and reads and writes setup.ini. Texts are raw bytes (code page 936).
class PlayerSession
{
public:
    // The limits of every request of the player (connect 10 s, 15 s of silence, 30 s in all,
    // 4 MiB). An expired or oversized request is a failed request: the service's slowness must not
    // hold the player, all on the GUI thread, for long.
    using RequestLimits = HttpLimits;

    // Where a session starts. The program starts every session from the default; a test starts
    // from a scripted state instead of playing the events that lead there.
    struct State
    {
        ServiceParameters parameters;
        std::string userNo;
        std::string plovUserNo;
        std::string transactionNo;
        std::string flowNo;
        std::string serviceNo;
        std::string serviceItemNo;
        std::string serviceItemText;
        std::string returnPage;
        std::int32_t playedSecs = 0;
        bool startDue = true;
        // A start report's request returned and no stop report has followed it yet.
        bool viewingOpen = false;
        bool paidItem = false;
    };

    // setupFile is the player's settings file; tests give their own, with short limits for a
    // silent service and a scripted start.
    explicit PlayerSession(const Deployment& deployment,
                           std::string setupFile = AppPath() + "setup.ini");
    PlayerSession(const Deployment& deployment, std::string setupFile, RequestLimits limits,
                  State start);

    const Deployment& deployment() const { return deployment_; }

    // ---- The start sequence ----

    // Fetches the parameter page and keeps its values. When the fetch fails the values stay as
    // they were, except that the portal's home becomes offlineHome and the limit "0"; false then.
    bool fetchParameters(const std::string& offlineHome);
    // Removes the temporary files that a write of setup.ini ended before its rename left, reads
    // the ids and the day's counter from setup.ini and starts a new day there when the
    // stored date is not today's. True on a new day. A stored counter that is not a whole number
    // reads as 0 (a new day then writes a sound one).
    // Throws SetupWriteError when the new day cannot be written (everything is read by then),
    // std::runtime_error when setup.ini cannot be read.
    bool readCounters();
    // The volume knob's stored left edge; nothing when none is stored (a first start) or the
    // stored one is not a whole number (the next move of the knob writes a sound one).
    std::optional<int> storedVolumeKnob() const;
    // Stores the volume knob's left edge. Throws std::runtime_error when setup.ini cannot be
    // written.
    void storeVolumeKnob(int left);
    // Sends the stop report that setup.ini still owes, if any, and marks it settled when the
    // service accepts it; a failure leaves it owed for the next start. On a new day the day's
    // count then starts at 0 (the owed report carried the previous day's seconds).
    void settleOwedStopReport(bool newDay);

    // ---- Events of a viewing ----

    // A programme link or a stop ends the current viewing: the next playing state starts a new one.
    void requireStartReport() { startDue_ = true; }
    // A programme link of the portal was followed: its playing counts as paid.
    void programmeLinkFollowed() { paidItem_ = true; }
    // An interface address of the portal selected a paid item.
    void selectPaidItem(std::string serviceNo, std::string serviceItemNo,
                        std::string serviceItemText, std::string returnPage);
    // A login address of the portal handed over the logged-in user.
    void logIn(std::string userNo, std::string userName, std::string vipMark,
               std::string plovUserNo, std::string transactionNo);
    // What plays from now on is nothing paid: the player starts so, and so does whatever the user
    // opens with the open-file command.
    void clearPaidItem() { paidItem_ = false; }
    // The user clicked the bare player window: the viewing state starts afresh.
    void resetViewing();

    // The start report, when due, switched on and for a paid item. True when the service's answer
    // was stored (the seconds then count). Failures are dropped: the report stays due when its
    // request failed.
    bool sendStartReport();
    // The viewing stopped: with reports switched on and a paid item, the stop report of the
    // viewing that the last start report opened, stored in setup.ini; a viewing gets one stop
    // report only. A new start report is due afterwards. Failures are dropped.
    void viewingStopped();
    // One second of playing a paid item.
    void countPaidSecond() { ++playedSecs_; }
    // True when the paid seconds have reached the day's limit: a new start report is then due and
    // the caller stops playback. A limit that is not a whole number limits nothing.
    bool limitReached();
    // Acknowledges the waiting gift to the service, best effort.
    void acknowledgeGift();

    // ---- What the windows ask ----

    const ServiceParameters& parameters() const { return parameters_; }
    const std::string& userNo() const { return userNo_; }
    const std::string& userName() const { return userName_; }
    const std::string& vipMark() const { return vipMark_; }
    const std::string& plovUserNo() const { return plovUserNo_; }
    const std::string& transactionNo() const { return transactionNo_; }
    const std::string& flowNo() const { return flowNo_; }
    const std::string& serviceNo() const { return serviceNo_; }
    const std::string& serviceItemNo() const { return serviceItemNo_; }
    const std::string& serviceItemText() const { return serviceItemText_; }
    const std::string& returnPage() const { return returnPage_; }
    const std::string& playDate() const { return playDate_; }
    std::int32_t playedSecs() const { return playedSecs_; }
    bool startDue() const { return startDue_; }
    bool paidItem() const { return paidItem_; }
    // The portal's home with the user's id.
    std::string portalHome() const;
    // Whether the offered version is newer than ours. Throws ConvertError when the offer is not a
    // whole number.
    bool newerVersionOffered() const;
    // Whether the offer is our own version, compared as text.
    bool ownVersionOffered() const;

private:
    // The stop report with the current ids and seconds; true when the service accepted it (its
    // answer is exactly "1"). Throws HttpError when the request fails.
    bool sendStopReport();
    // Every request has an HTTP client of its own with the client's default headers and the
    // session's limits, freed again also when the request fails. Throws HttpError (a time-out and
    // a body past the limit included).
    std::string fetch(const std::string& url) const;
    // setup.ini, opened anew for each access.
    SetupIni setup() const { return SetupIni(setupFile_); }
    bool reportsOn() const { return parameters_.collectSwitch == "1" && paidItem_; }

    Deployment deployment_;
    std::string setupFile_;
    HttpLimits limits_;
    ServiceParameters parameters_;
    std::string userNo_;
    std::string userName_;
    std::string vipMark_;
    std::string plovUserNo_;
    std::string transactionNo_;
    std::string flowNo_;
    std::string serviceNo_;
    std::string serviceItemNo_;
    std::string serviceItemText_;
    std::string returnPage_;
    std::string playDate_;
    std::int32_t playedSecs_ = 0;
    bool startDue_ = true;
    // A start report's request returned and no stop report has followed it yet.
    bool viewingOpen_ = false;
    bool paidItem_ = false;
};
