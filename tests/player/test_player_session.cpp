// The player's session without any window: the start and stop reports, the owed stop report, the
// day's counter and the play-time limit, against the local test service and a real setup.ini.
#include "player_session.h"
#include "regional_settings.h"
#include "service_pages.h"
#include "setup_ini.h"
#include "test_service.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Fixture with a temporary directory for setup.ini, the service's configuration based on its own
// address, and a deployment whose web server is the local service.
class Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config = ServiceConfig::defaults(service.url(""));
        deployment = Deployment::defaults();
        deployment.webServer = service.hostPort();
    }

    // A session that has read the service's parameters, with a paid item selected.
    PlayerSession& start()
    {
        // The paid item's ids and the percent-encoded name reach the start report's query as
        // ServiceID, ServiceItemID and ServiceItemName.
        PlayerSession& s = start(PlayerSession::State{});
        s.selectPaidItem("7", "8", "%E7%94%B5", "http://r/p");
        return s;
    }
    // A session from a scripted state that has read the service's parameters.
    PlayerSession& start(PlayerSession::State state)
    {
        // The pages are registered again from the current config, so a parameter changed in a loop
        // takes effect; a new session replaces the previous one, and the parameter request is
        // cleared so only later requests count.
        registerServicePages(service, config);
        session = std::make_unique<PlayerSession>(deployment, setupPath(),
                                                  PlayerSession::RequestLimits{}, std::move(state));
        EXPECT_TRUE(session->fetchParameters("offline"));
        service.clearRequests();
        return *session;
    }
    // The state of a paid viewing whose start report has returned.
    static PlayerSession::State openViewing(std::string userNo, std::string flowNo, int seconds)
    {
        // A paid viewing whose start report has returned: the start is no longer due and the
        // viewing is open, so stopping it owes a stop report.
        PlayerSession::State state;
        state.userNo = std::move(userNo);
        state.flowNo = std::move(flowNo);
        state.playedSecs = seconds;
        state.paidItem = true;
        state.startDue = false;
        state.viewingOpen = true;
        return state;
    }
    // The service's parameter page now offers value for name; the session reads it again.
    void offer(PlayerSession& s, const char* name, const std::string& value)
    {
        // The page is registered again before the fetch, so the new value is what the session
        // reads.
        config.setParameter(name, value);
        registerServicePages(service, config);
        ASSERT_TRUE(s.fetchParameters("offline"));
    }

    std::string setupPath() const { return dir.filePath("setup.ini").toStdString(); }
    void writeSetup(const std::string& text) const
    {
        // Binary mode writes the "\r\n" line ends exactly as given.
        std::ofstream(setupPath(), std::ios::binary) << text;
    }
    // The targets the service saw for path, in order.
    std::vector<std::string> requestsFor(const char* path) const
    {
        return requestTargets(service, path);
    }

    QTemporaryDir dir;
    TestService service;
    ServiceConfig config;
    Deployment deployment;
    std::unique_ptr<PlayerSession> session;
};

TEST_F(Session, TheParametersComeFromThePageOrTheOfflineHome)
{
    PlayerSession& s = start();
    EXPECT_EQ(s.parameters().stopReportPage, service.url(ServicePaths::stopReport));
    EXPECT_EQ(s.portalHome(), service.url(ServicePaths::home) + "?qxid=");

    // With the page failing, fetchParameters returns false, the index page takes the fallback
    // passed in and the play limit reads "0".
    config.parameterStatus = 500;
    registerServicePages(service, config);
    EXPECT_FALSE(s.fetchParameters("/pages/message1.html"));
    EXPECT_EQ(s.parameters().indexPage, "/pages/message1.html");
    EXPECT_EQ(s.parameters().playLimit, "0");
    // the rest stays as the last page gave it
    EXPECT_EQ(s.parameters().collectSwitch, "1");
}

// The MAC address varies by machine, so rfind(..., 0) == 0 only checks that the query starts with
// the fixed part; the ids 10001 and 20001 from the answer replace the session's user 55 and are
// stored together with the 12 seconds.
TEST_F(Session, AnAcceptedStartReportStoresItsIdsAndEndsTheDue)
{
    PlayerSession::State state;
    state.userNo = "55";
    state.playedSecs = 12;
    PlayerSession& s = start(state);
    s.selectPaidItem("7", "8", "%E7%94%B5", "http://r/p");
    ASSERT_TRUE(s.sendStartReport());
    const auto reports = requestsFor(ServicePaths::startReport);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(std::string(ServicePaths::startReport) +
                                   "?ID=55&ServiceID=7&ServiceItemID=8&ServiceItemName=%E7%94%B5"
                                   "&ReturnURL=http://r/p&MacAddr=",
                               0),
              0u);
    EXPECT_FALSE(s.startDue());
    EXPECT_EQ(s.flowNo(), "20001");
    EXPECT_EQ(s.userNo(), "10001");
    const SetupIni ini(setupPath());
    EXPECT_EQ(ini.userId(), "10001");
    EXPECT_EQ(ini.flowId(), "20001");
    EXPECT_EQ(ini.issubmit(), "0");
    EXPECT_EQ(ini.playedSecs(), "12");
    // not due any more: nothing further is sent
    EXPECT_FALSE(s.sendStartReport());
    EXPECT_EQ(requestsFor(ServicePaths::startReport).size(), 1u);
}

TEST_F(Session, NoStartReportWhileSwitchedOffOrUnpaid)
{
    // Only "1" exactly switches the report on: an empty value and "1 " with a trailing space leave
    // it off and the start due.
    for (const char* flag : {"0", "", "1 "}) {
        config.setParameter("collectFlag", flag);
        PlayerSession& s = start();
        EXPECT_FALSE(s.sendStartReport()) << flag;
        EXPECT_TRUE(s.startDue());
    }
    config.setParameter("collectFlag", "1");
    PlayerSession& s = start();
    s.clearPaidItem();
    // Unpaid, no start report goes out, so no viewing is open and viewingStopped sends no stop
    // report either.
    EXPECT_FALSE(s.sendStartReport());
    s.viewingStopped();
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Session, AFailedStartReportStaysDue)
{
    PlayerSession& s = start();
    // The answer text is well formed but comes with status 500, so the report stays due and
    // setup.ini is never created.
    service.setPage(ServicePaths::startReport, "FlowID=1;UserID=2;ServerTime=3", 500);
    EXPECT_FALSE(s.sendStartReport());
    EXPECT_TRUE(s.startDue());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(setupPath())));
}

TEST_F(Session, AStartAnswerWithoutAWholeServerTimeStoresNothing)
{
    // Both answers give the ids and end the due, but without a whole ServerTime (missing, or
    // followed by "\r\n") the call returns false and writes no file.
    for (const char* answer : {"FlowID=1;UserID=2", "FlowID=1;UserID=2;ServerTime=3\r\n"}) {
        config.startAnswer = answer;
        PlayerSession& s = start();
        EXPECT_FALSE(s.sendStartReport()) << answer;
        EXPECT_FALSE(s.startDue());
        EXPECT_EQ(s.flowNo(), "1");
        EXPECT_EQ(s.userNo(), "2");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(setupPath())));
    }
}

struct StopCase
{
    const char* answer;
    const char* issubmit;
};

class StopReport : public Session, public ::testing::WithParamInterface<StopCase>
{
};

// Each answer is written into issubmit only as "1" when it is "1" exactly; "1\r\n" already counts
// as unsettled, and the 42 seconds are stored either way.
TEST_P(StopReport, StoresTheSecondsAndSettlesOnlyOnExactlyOne)
{
    config.stopAnswer = GetParam().answer;
    PlayerSession& s = start(openViewing("u", "f", 42));
    writeSetup("[playinfo]\r\nissubmit=0\r\n");
    s.viewingStopped();
    EXPECT_EQ(requestsFor(ServicePaths::stopReport),
              std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                       "?ID=u&FlowID=f&PlaySec=42"});
    EXPECT_TRUE(s.startDue());
    const SetupIni ini(setupPath());
    EXPECT_EQ(ini.issubmit(), GetParam().issubmit);
    EXPECT_EQ(ini.playedSecs(), "42");
}

// The parameter lists the answers tried: exact "1", "1" with a line end, "0" and an empty answer.
INSTANTIATE_TEST_SUITE_P(Answers, StopReport,
                         ::testing::Values(StopCase{"1", "1"}, StopCase{"1\r\n", "0"},
                                           StopCase{"0", "0"}, StopCase{"", "0"}));

// A failed stop report leaves the file as written: issubmit stays "0" and qx1 keeps 5 instead of
// the viewing's 42.
TEST_F(Session, AFailedStopReportWritesNothing)
{
    PlayerSession& s = start(openViewing("", "", 42));
    writeSetup("[playinfo]\r\nissubmit=0\r\nqx1=5\r\n");
    service.setPage(ServicePaths::stopReport, "1", 500);
    s.viewingStopped();
    EXPECT_EQ(requestsFor(ServicePaths::stopReport).size(), 1u);
    EXPECT_TRUE(s.startDue());
    const SetupIni ini(setupPath());
    EXPECT_EQ(ini.issubmit(), "0");
    EXPECT_EQ(ini.playedSecs(), "5");
}

// The second viewingStopped finds the viewing closed already; a limit reached while a viewing is
// open makes the start due again, yet that viewing still gets its one stop report.
TEST_F(Session, EachViewingGetsExactlyOneStopReport)
{
    PlayerSession& s = start();
    // no start report returned yet: no viewing to close
    s.viewingStopped();
    EXPECT_TRUE(requestsFor(ServicePaths::stopReport).empty());

    ASSERT_TRUE(s.sendStartReport());
    s.viewingStopped();
    s.viewingStopped(); // the failing programme after it
    EXPECT_EQ(requestsFor(ServicePaths::stopReport),
              std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                       "?ID=10001&FlowID=20001&PlaySec=0"});

    // the limit makes a new start report due while the viewing is still open; its stop reports it
    service.clearRequests();
    ASSERT_TRUE(s.sendStartReport());
    offer(s, "playTime", "0");
    ASSERT_TRUE(s.limitReached());
    s.viewingStopped();
    EXPECT_EQ(requestsFor(ServicePaths::stopReport).size(), 1u);
}

TEST_F(Session, TheOwedStopReportGoesOutOnceOwedAndANewDayStartsAtZero)
{
    PlayerSession& s = start();
    // date=0 is not today, so readCounters loads user 9 and 70 seconds into the session, then
    // writes today's date and qx1=0; settling with newDay sends 70, marks issubmit "1" and sets
    // the session's count to 0.
    writeSetup("[playinfo]\r\nuserid=9\r\nflowid=8\r\nqx1=70\r\ndate=0\r\nissubmit=0\r\n");
    const bool newDay = s.readCounters();
    EXPECT_TRUE(newDay);
    EXPECT_EQ(s.userNo(), "9");
    EXPECT_EQ(s.playedSecs(), 70);
    EXPECT_EQ(SetupIni(setupPath()).date(), Regional::todayText());
    EXPECT_EQ(SetupIni(setupPath()).playedSecs(), "0");
    s.settleOwedStopReport(newDay);
    EXPECT_EQ(requestsFor(ServicePaths::stopReport),
              std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                       "?ID=9&FlowID=8&PlaySec=70"});
    EXPECT_EQ(SetupIni(setupPath()).issubmit(), "1");
    EXPECT_EQ(s.playedSecs(), 0);

    // settled, and the same day: nothing is sent and the count stays
    service.clearRequests();
    // The count goes to 1; on the same day readCounters returns false and reads back the 0 the new
    // day wrote.
    s.countPaidSecond();
    ASSERT_EQ(s.playedSecs(), 1);
    EXPECT_FALSE(s.readCounters());
    s.settleOwedStopReport(false);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(s.playedSecs(), 0); // qx1 was written as "0" by the new day
}

TEST_F(Session, AStoredNumberThatIsNoWholeNumberReadsAsTheDefault)
{
    PlayerSession::State state;
    state.playedSecs = 99;
    PlayerSession& s = start(state);
    // "12a" is not a whole number, so the count reads as 0 rather than 99 or 12, and "x" reads as
    // no stored volume.
    writeSetup("[playinfo]\r\nqx1=12a\r\n[sys]\r\nsoundVolum=x\r\n");
    EXPECT_TRUE(s.readCounters());
    EXPECT_EQ(s.playedSecs(), 0);
    // the new day wrote a sound counter
    EXPECT_EQ(SetupIni(setupPath()).playedSecs(), "0");
    // as when none is stored
    EXPECT_EQ(s.storedVolumeKnob(), std::nullopt);
}

TEST_F(Session, TheStartRemovesWhatAKilledWriteOfSetupIniLeft)
{
    PlayerSession& s = start();
    const std::string today = Regional::todayText();
    writeSetup("[playinfo]\r\nqx1=5\r\ndate=" + today + "\r\n");
    // A partial copy beside setup.ini, left by an interrupted write, is removed while the real
    // file's 5 seconds are still read.
    const std::string leftover = dir.filePath(".setup.ini.Ab3xY9").toStdString();
    std::ofstream(leftover) << "[playinfo]\r\nqx1=";
    EXPECT_FALSE(s.readCounters());
    EXPECT_EQ(s.playedSecs(), 5);
    EXPECT_FALSE(std::ifstream(leftover).good());
}

TEST_F(Session, ANewDayThatCannotBeWrittenThrowsAfterReading)
{
    registerServicePages(service, config);
    // root may write anywhere, but not below a regular file
    const std::string blocker = dir.filePath("blocker").toStdString();
    std::ofstream(blocker) << "x";
    PlayerSession::State state;
    state.userNo = "before";
    PlayerSession s(deployment, blocker + "/setup.ini", {}, state);
    EXPECT_THROW(s.readCounters(), SetupWriteError);
    EXPECT_EQ(s.userNo(), "0");
    EXPECT_EQ(s.playDate(), "0");
}

TEST_F(Session, TheVolumeKnobIsStoredAndReadBack)
{
    PlayerSession& s = start();
    EXPECT_EQ(s.storedVolumeKnob(), std::nullopt);
    s.storeVolumeKnob(60);
    EXPECT_EQ(s.storedVolumeKnob(), 60);
}

// With a limit of 2, the second counted second reaches it, and reaching it makes a start report
// due; unpaid, the same 2 seconds neither reach it nor make the start due.
TEST_F(Session, TheLimitStopsOnlyAPaidItemAndMakesAStartReportDue)
{
    config.setParameter("playTime", "2");
    PlayerSession& s = start(openViewing("", "", 0));
    s.countPaidSecond();
    EXPECT_FALSE(s.limitReached());
    s.countPaidSecond();
    EXPECT_TRUE(s.limitReached());
    EXPECT_TRUE(s.startDue());

    PlayerSession& unpaid = start(openViewing("", "", 2));
    unpaid.clearPaidItem();
    EXPECT_FALSE(unpaid.limitReached());
    EXPECT_FALSE(unpaid.startDue());

    // a limit that is no whole number limits nothing
    PlayerSession& paid = start(openViewing("", "", 2));
    offer(paid, "playTime", "1h");
    EXPECT_FALSE(paid.limitReached());
}

TEST_F(Session, TheVersionOfferIsComparedAsANumberAndAsText)
{
    PlayerSession& s = start();
    for (const auto& [version, newer, own] : std::vector<std::tuple<const char*, bool, bool>>{
             {"5", false, true}, {"6", true, false}, {"05", false, false}, {"4", false, false}}) {
        offer(s, "version", version);
        EXPECT_EQ(s.newerVersionOffered(), newer) << version;
        EXPECT_EQ(s.ownVersionOffered(), own) << version;
    }
    offer(s, "version", "");
    EXPECT_THROW(s.newerVersionOffered(), ConvertError);
}

TEST_F(Session, TheGiftAcknowledgementCarriesTheLoggedInIds)
{
    PlayerSession& s = start();
    // The ids from logIn reach the query as plovUserID, transactionID and userID, in that order.
    s.logIn("U1", "name", "1", "P1", "T1");
    s.acknowledgeGift();
    EXPECT_EQ(requestsFor(ServicePaths::gift),
              std::vector<std::string>{std::string(ServicePaths::gift) +
                                       "?plovUserID=P1&transactionID=T1&userID=U1"});
    // a service that is gone is no failure of the acknowledgement
    service.setPage(ServicePaths::gift, "", 500);
    EXPECT_NO_THROW(s.acknowledgeGift());
}

} // namespace
