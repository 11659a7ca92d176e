// The start and stop reports of paid viewings and the play-time limit, against the local test
// service, with a fake media control.
#include "file_bytes.h"
#include "gui/round_region.h"
#include "player_windows_fixture.h"
#include "service_pages.h"
#include "setup_ini.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"
#include "test_service.h"
#include "viewing_report.h"

#include <QTemporaryDir>
#include <QTimer>

namespace {

// Fixture for the paid-viewing reports: it adds a temporary folder for setup.ini, a local
// TestService and the ServiceConfig whose pages that service serves. The service pages are
// registered only in start(), so a test may change config after SetUp and before start() and the
// start sequence then sees those values.
class ViewingReports : public PlayerWindows
{
protected:
    // The base SetUp must run first. The config defaults are built from service.url(""), so every
    // page address points back at this service, and deployment.webServer is set to the service's
    // host and port so the start sequence reaches it too.
    void SetUp() override
    {
        PlayerWindows::SetUp();
        ASSERT_TRUE(dir.isValid());
        config = ServiceConfig::defaults(service.url(""));
        deployment.webServer = service.hostPort();
    }

    // The windows after a start sequence against the service; then a paid item is selected.
    void start()
    {
        // Registering here, not in SetUp, makes the service answer with whatever the test put into
        // config; a later start() in a loop registers the pages anew.
        registerServicePages(service, config);
        // The setup file lies in the temporary folder, so each test starts without one and every
        // write the player makes can be read back through setupPath().
        create(fakeControls(), setupPath());
        // This proves the start sequence fetched the parameters from this service: the session's
        // collect switch is the value served under collectFlag.
        ASSERT_EQ(session->parameters().collectSwitch, config.parameter("collectFlag"));
        // A running timer could add a paid second at any moment, and the exact PlaySec values and
        // stored seconds the tests expect would then drift.
        named<QTimer>(fplay, "Timer2")->stop(); // the tests tick by hand
        // An interface address of the portal selects the paid item.
        session->selectPaidItem("7", "8", "%E7%94%B5", "http://r/p");
        // The calls, navigations and requests made during the start are dropped, so each test sees
        // only what follows the selection.
        mp().calls.clear();
        wb().calls.clear();
        service.clearRequests();
    }

    // The paid seconds count on to seconds, as the tick counts them.
    void countUpTo(int seconds)
    {
        // The counter only counts up, so asking for fewer seconds than are already counted fails
        // here instead of silently leaving the count too high.
        ASSERT_LE(session->playedSecs(), seconds);
        // Each countPaidSecond adds one second: countUpTo(12) from 0 makes twelve calls.
        while (session->playedSecs() < seconds)
            session->countPaidSecond();
    }

    // Sets the fake control's state and raises its status-change event, as the real control does,
    // so the player window reacts (reports, knob timer, buttons) as it would to a real change.
    void changeTo(int state)
    {
        mp().setPlayState(state);
        mp().raiseStatusChange();
    }

    std::string setupPath() const { return dir.filePath("setup.ini").toStdString(); }
    // The raw bytes of the setup file, compared before and after a step to prove that nothing was
    // written.
    std::string setupText() const { return readBytes(setupPath()); }
    // The targets the service saw for path, in order.
    std::vector<std::string> requestsFor(const char* path) const
    {
        // requestTargets gives the full target of each request the service saw for path, query
        // included, in the order they arrived.
        return requestTargets(service, path);
    }
    std::vector<std::string> startReports() const { return requestsFor(ServicePaths::startReport); }
    std::vector<std::string> stopReports() const { return requestsFor(ServicePaths::stopReport); }

    QTemporaryDir dir;
    TestService service;
    ServiceConfig config;
};

// A '#' in values that reach the service must be escaped in the query, or the service would see
// the address cut off at it.
TEST_F(ViewingReports, AHashInAReportValueReachesTheServiceWhole)
{
    config.startAnswer = "FlowID=F#1;UserID=U#7;ServerTime=1765800000";
    start();
    // An interface address of the portal whose return address has a fragment of its own.
    wb().complete(QString::fromStdString("http://" + deployment.webServer +
                                         "/zelmorainterface.aspx?service_id=7&service_item_id=8"
                                         "&service_item_name=n&return_url=http://r/p?x=1#frag"));
    // The return page is taken whole from the interface address, its own query and fragment
    // included.
    ASSERT_EQ(session->returnPage(), "http://r/p?x=1#frag");
    changeTo(MediaPlayer::Playing);
    const auto starts = startReports();
    ASSERT_EQ(starts.size(), 1u);
    // In the start report only the '#' of the return address is escaped as %23; its '?' and '='
    // are sent as they are.
    EXPECT_NE(starts[0].find("&ReturnURL=http://r/p?x=1%23frag&MacAddr="), std::string::npos)
        << starts[0];
    // The session keeps the user id raw as the start answer gave it; escaping happens only when a
    // report is built.
    ASSERT_EQ(session->userNo(), "U#7");

    countUpTo(4);
    changeTo(MediaPlayer::Stopped);
    // Both ids from the start answer are escaped in the stop report: U#7 becomes U%237 and F#1
    // becomes F%231, with the four counted seconds.
    EXPECT_EQ(stopReports(), std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                                      "?ID=U%237&FlowID=F%231&PlaySec=4"});
}

TEST_F(ViewingReports, PlayingAPaidItemSendsTheStartReportAndStoresItsIds)
{
    start();
    // The logged-in number 55 is the ID the start report sends; the default start answer then
    // gives flow 20001 and user 10001.
    session->logIn("55", "", "", "", "");
    // Seconds counted before the playing starts are what the start report stores as playedSecs,
    // here 12.
    countUpTo(12);
    changeTo(MediaPlayer::Playing);

    const std::string mac = GetMacAddress();
    EXPECT_EQ(startReports(),
              std::vector<std::string>{std::string(ServicePaths::startReport) +
                                       "?ID=55&ServiceID=7&ServiceItemID=8&ServiceItemName="
                                       "%E7%94%B5&ReturnURL=http://r/p&MacAddr=" +
                                       mac});
    // The address is either empty or six two-digit pairs with five separators, 17 characters.
    EXPECT_TRUE(mac.empty() || mac.size() == 17u) << mac;
    EXPECT_EQ(session->flowNo(), "20001");
    EXPECT_EQ(session->userNo(), "10001");
    EXPECT_FALSE(session->startDue());
    EXPECT_TRUE(named<QTimer>(fplay, "Timer2")->isActive());
    SetupIni ini(setupPath());
    EXPECT_EQ(ini.userId(), "10001");
    EXPECT_EQ(ini.flowId(), "20001");
    // issubmit stays "0" until a stop report is accepted.
    EXPECT_EQ(ini.issubmit(), "0");
    EXPECT_EQ(ini.playedSecs(), "12");
    EXPECT_NE(setupText().find("sec=0"), std::string::npos);
    // A paid item playing hides the ads and the play button and shows the pause button.
    EXPECT_TRUE(named(fplay, "ads")->isHidden());
    EXPECT_TRUE(named<ImageButton>(fplay, "play")->isHidden());
    EXPECT_FALSE(named<ImageButton>(fplay, "pause")->isHidden());
}

TEST_F(ViewingReports, OneStartReportPerViewingPausesSendNothing)
{
    start();
    changeTo(MediaPlayer::Playing);
    // Setting the status text alone raises no event; the Paused change that follows shows the ads
    // again.
    mp().setStatus(QStringLiteral("Buffering"));
    changeTo(MediaPlayer::Paused);
    EXPECT_FALSE(named(fplay, "ads")->isHidden());
    changeTo(MediaPlayer::Playing);
    // Repeated playing states, after a pause or in a row, send no second start report within one
    // viewing.
    changeTo(MediaPlayer::Playing);
    EXPECT_EQ(startReports().size(), 1u);
    EXPECT_TRUE(stopReports().empty());

    // A stop ends the viewing; the next playing state starts a new one.
    changeTo(MediaPlayer::Stopped);
    EXPECT_EQ(stopReports().size(), 1u);
    // After the stop report a start is due again, which the next playing state uses.
    EXPECT_TRUE(session->startDue());
    changeTo(MediaPlayer::Playing);
    EXPECT_EQ(startReports().size(), 2u);
}

TEST_F(ViewingReports, ReportsNeedTheSwitchExactlyOnAndAPaidItem)
{
    // Only a switch of exactly "1" turns the reports on: "0", an empty value and "1" with a
    // trailing blank all leave them off.
    for (const char* flag : {"0", "", "1 "}) {
        config.setParameter("collectFlag", flag);
        start();
        changeTo(MediaPlayer::Playing);
        changeTo(MediaPlayer::Stopped);
        EXPECT_TRUE(startReports().empty()) << flag;
        EXPECT_TRUE(stopReports().empty()) << flag;
        EXPECT_TRUE(session->startDue()) << flag;
        // With the reports off the knob timer is not started by the playing state either.
        EXPECT_FALSE(named<QTimer>(fplay, "Timer2")->isActive()) << flag;
        // The windows are destroyed so the next start() builds them again against the pages
        // registered with the next flag.
        player.reset();
        notice.reset();
        portal.reset();
    }
    config.setParameter("collectFlag", "1");
    start();
    // With the switch on but no paid item selected, no request of any kind reaches the service and
    // the start stays due.
    session->clearPaidItem();
    changeTo(MediaPlayer::Playing);
    changeTo(MediaPlayer::Stopped);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(session->startDue());
}

TEST_F(ViewingReports, AStartAnswerWithoutUserIdEmptiesTheUserForTheStopReport)
{
    // A start answer without UserID empties the session's user, so the stop report sends an empty
    // ID rather than the logged-in 55.
    config.startAnswer = "FlowID=31;ServerTime=5";
    start();
    session->logIn("55", "", "", "", "");
    changeTo(MediaPlayer::Playing);
    EXPECT_EQ(session->userNo(), "");
    countUpTo(9);
    changeTo(MediaPlayer::Stopped);
    EXPECT_EQ(stopReports(), std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                                      "?ID=&FlowID=31&PlaySec=9"});
}

TEST_F(ViewingReports, AStartAnswerWithoutAWholeServerTimeStoresNothing)
{
    // The three answers lack ServerTime, end it with CR LF, or give a value that is not a number.
    for (const char* answer : {"FlowID=31;UserID=32", "FlowID=31;UserID=32;ServerTime=5\r\n",
                               "FlowID=31;UserID=32;ServerTime=x"}) {
        config.startAnswer = answer;
        start();
        const std::string before = setupText();
        changeTo(MediaPlayer::Playing);
        // The ids are still taken and the start counts as done; only the write to the setup file
        // is skipped, as the unchanged bytes show.
        EXPECT_EQ(session->flowNo(), "31") << answer;
        EXPECT_EQ(session->userNo(), "32") << answer;
        EXPECT_FALSE(session->startDue()) << answer;
        EXPECT_EQ(setupText(), before) << answer;
        // the knob follows the playing all the same
        EXPECT_TRUE(named<QTimer>(fplay, "Timer2")->isActive()) << answer;
        // None of these answers shows a message to the user.
        EXPECT_TRUE(dialogs->boxes.empty()) << answer;
        // No second try until the next stop.
        changeTo(MediaPlayer::Playing);
        EXPECT_EQ(startReports().size(), 1u) << answer;
        player.reset();
        notice.reset();
        portal.reset();
    }
}

TEST_F(ViewingReports, AFailedStartReportStaysDue)
{
    config.startAnswer = "";
    start();
    // The start report gets a 500 answer: the request was made, but nothing is taken from it.
    service.setPage(ServicePaths::startReport, "oops", 500);
    const std::string before = setupText();
    changeTo(MediaPlayer::Playing);
    EXPECT_EQ(startReports().size(), 1u);
    // A failed start stays due, so the next playing state tries again, which the second request
    // proves.
    EXPECT_TRUE(session->startDue());
    // the knob follows the playing all the same
    EXPECT_TRUE(named<QTimer>(fplay, "Timer2")->isActive());
    EXPECT_EQ(setupText(), before);
    EXPECT_TRUE(dialogs->boxes.empty());
    changeTo(MediaPlayer::Playing);
    EXPECT_EQ(startReports().size(), 2u);
}

// One stop-report case: the body the service answers with, and the issubmit value the setup file
// must hold afterwards.
struct StopCase
{
    std::string answer;
    std::string issubmit;
};

TEST_F(ViewingReports, TheStopReportStoresWhatTheServiceAccepted)
{
    // Only an answer of exactly "1" marks the viewing submitted; "0", an empty answer and "1"
    // followed by CR LF all store "0".
    const StopCase cases[] = {{"1", "1"}, {"0", "0"}, {"", "0"}, {"1\r\n", "0"}};
    for (const auto& c : cases) {
        config.stopAnswer = c.answer;
        start();
        changeTo(MediaPlayer::Playing);
        // Before the stop, the start report has stored issubmit as "0" for every case.
        ASSERT_EQ(SetupIni(setupPath()).issubmit(), "0");
        countUpTo(77);
        // The knob is moved and the played bar widened so that the stop's reset of both to 1 can
        // be seen.
        named<ImageButton>(fplay, "playMovie")
            ->move(50, named<ImageButton>(fplay, "playMovie")->y());
        named<ClickPanel>(fplay, "hasplay")
            ->resize(50, named<ClickPanel>(fplay, "hasplay")->height());
        changeTo(MediaPlayer::Stopped);
        // The ids are those of the default start answer, with the 77 counted seconds.
        EXPECT_EQ(stopReports(), std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                                          "?ID=10001&FlowID=20001&PlaySec=77"});
        SetupIni ini(setupPath());
        EXPECT_EQ(ini.issubmit(), c.issubmit) << c.answer;
        // The counted seconds are stored whatever the service answered.
        EXPECT_EQ(ini.playedSecs(), "77") << c.answer;
        EXPECT_TRUE(session->startDue());
        EXPECT_FALSE(named<QTimer>(fplay, "Timer2")->isActive());
        EXPECT_FALSE(named(fplay, "ads")->isHidden());
        EXPECT_FALSE(named<ImageButton>(fplay, "play")->isHidden());
        EXPECT_EQ(named<ImageButton>(fplay, "playMovie")->x(), 1);
        EXPECT_EQ(named<ClickPanel>(fplay, "hasplay")->width(), 1);
        player.reset();
        notice.reset();
        portal.reset();
    }
}

TEST_F(ViewingReports, AFailedStopReportLeavesItOwed)
{
    start();
    changeTo(MediaPlayer::Playing);
    countUpTo(40);
    // Without that page the stop report fails, unlike the cases above where any answer counts as a
    // reply.
    service.remove(ServicePaths::stopReport);
    changeTo(MediaPlayer::Stopped);
    EXPECT_EQ(stopReports().size(), 1u);
    SetupIni ini(setupPath());
    EXPECT_EQ(ini.issubmit(), "0");
    // A failed stop keeps the 0 seconds the start report stored, though 40 were counted; the stop
    // is still treated as the end of the viewing.
    EXPECT_EQ(ini.playedSecs(), "0");
    EXPECT_TRUE(session->startDue());
    EXPECT_FALSE(named<QTimer>(fplay, "Timer2")->isActive());
    EXPECT_FALSE(named(fplay, "ads")->isHidden());
    EXPECT_TRUE(dialogs->boxes.empty());
}

// The knob's left edge is int(position / duration * (track - 18)) + 1, with both times cut to
// whole seconds first. For a 218-pixel track, 50 of 100 seconds gives int(0.5 * 200) + 1 = 101,
// and 100.9 and 50.7 give the same; 100 of 100 gives track - 17.
TEST_F(ViewingReports, TheTickMovesTheKnobWithThePosition)
{
    start();
    const int track = named<ImagePanel>(fplay, "playtract")->width();
    // The track must be wider than 18 pixels, or the knob's range would be empty or negative.
    ASSERT_GT(track, 18);
    struct Case
    {
        double duration, position;
        int left;
    } cases[] = {
        {100, 50, int(0.5 * (track - 18)) + 1},
        {100.9, 50.7, int(0.5 * (track - 18)) + 1}, // whole seconds
        {100, 100, track - 17},
        {3, 1, int(1.0 / 3 * (track - 18)) + 1},
    };
    // The state is set without raising the event, so only the tick calls below act on it.
    mp().setPlayState(MediaPlayer::Playing);
    for (const auto& c : cases) {
        mp().setDuration(c.duration);
        mp().setPosition(c.position);
        fplay->Timer2Timer();
        EXPECT_EQ(named<ImageButton>(fplay, "playMovie")->x(), c.left)
            << c.duration << " " << c.position;
        // The played bar's width always equals the knob's left edge.
        EXPECT_EQ(named<ClickPanel>(fplay, "hasplay")->width(), c.left);
    }
    // A stream without a duration, and the very start, leave the knob where it is.
    for (auto [d, p] : {std::pair{0.0, 30.0}, std::pair{100.0, 0.4}}) {
        const int before = named<ImageButton>(fplay, "playMovie")->x();
        const int secs = session->playedSecs();
        mp().setDuration(d);
        mp().setPosition(p);
        fplay->Timer2Timer();
        EXPECT_EQ(named<ImageButton>(fplay, "playMovie")->x(), before);
        // Even when the knob stays, each tick while playing counts one paid second; 0.4 cuts to 0,
        // the very start.
        EXPECT_EQ(session->playedSecs(), secs + 1);
    }
}

TEST_F(ViewingReports, TheKnobFollowsALocalFileAfterAStopWithoutCountingOrLimit)
{
    // A limit of 0 would stop any paid playing at the first tick; this shows the limit does not
    // touch a local file.
    config.setParameter("playTime", "0");
    start();
    changeTo(MediaPlayer::Playing);
    changeTo(MediaPlayer::Stopped);
    ASSERT_FALSE(named<QTimer>(fplay, "Timer2")->isActive());

    dialogs->fileAnswers = {QStringLiteral("/m/clip.wmv")};
    // The scripted file answer makes the open-file action load a local file, which clears the paid
    // item.
    named<QAction>(fplay, "N9")->trigger();
    ASSERT_FALSE(session->paidItem());
    mp().calls.clear();
    service.clearRequests();
    // The counter is set to 3 first, so a second added by the tick would show.
    countUpTo(3);
    changeTo(MediaPlayer::Playing);
    EXPECT_TRUE(named<QTimer>(fplay, "Timer2")->isActive());
    mp().setDuration(100);
    mp().setPosition(50);
    fplay->Timer2Timer();
    EXPECT_EQ(named<ImageButton>(fplay, "playMovie")->x(),
              int(0.5 * (named<ImagePanel>(fplay, "playtract")->width() - 18)) + 1);
    // For the local file the tick moves the knob but counts nothing, calls nothing on the control
    // and sends no request.
    EXPECT_EQ(session->playedSecs(), 3);
    EXPECT_TRUE(mp().calls.isEmpty()) << mp().calls.join(',').toStdString();
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ViewingReports, TheTickCountsPaidSecondsOnlyWhilePlaying)
{
    start();
    countUpTo(5);
    mp().setPlayState(MediaPlayer::Paused);
    fplay->Timer2Timer();
    // A tick while paused counts nothing; the next tick while playing counts one.
    EXPECT_EQ(session->playedSecs(), 5);
    mp().setPlayState(MediaPlayer::Playing);
    fplay->Timer2Timer();
    EXPECT_EQ(session->playedSecs(), 6);
    session->clearPaidItem();
    // An offline fetch of the parameters makes the limit 0.
    config.parameterStatus = 500;
    registerServicePages(service, config);
    ASSERT_FALSE(session->fetchParameters("offline"));
    // With the paid item cleared, a limit of 0 neither counts nor stops anything at the tick.
    ASSERT_EQ(session->parameters().playLimit, "0");
    fplay->Timer2Timer();
    EXPECT_EQ(session->playedSecs(), 6);
    EXPECT_TRUE(mp().calls.isEmpty());
}

TEST_F(ViewingReports, TheLimitStopsPaidPlayingAndShowsTheMessage)
{
    // A play limit of 0 seconds is reached at the first counted tick of a paid item.
    config.setParameter("playTime", "0");
    start();
    changeTo(MediaPlayer::Playing);
    ASSERT_TRUE(named<QTimer>(fplay, "Timer2")->isActive());
    // The timer is stopped so that only the one explicit tick below runs.
    named<QTimer>(fplay, "Timer2")->stop();
    const int before = session->playedSecs();
    fplay->Timer2Timer();
    // The tick counts the second before checking the limit; it then stops the control, makes the
    // start due again and shows the service's message page in the browser.
    EXPECT_EQ(session->playedSecs(), before + 1);
    EXPECT_TRUE(session->startDue());
    EXPECT_EQ(mp().calls, QStringList{"stop"});
    EXPECT_EQ(wb().navigations.last(), QString::fromStdString(config.parameter("msgURL")));
    // The stop the control then reports is an ordinary one.
    changeTo(MediaPlayer::Stopped);
    EXPECT_EQ(stopReports().size(), 1u);
    EXPECT_FALSE(named<QTimer>(fplay, "Timer2")->isActive());
}

TEST_F(ViewingReports, APlayLimitThatIsNoNumberLimitsNothingAndStaysQuiet)
{
    // A limit that is not a number leaves paid playing unlimited, even after 100001 seconds, and
    // shows no message.
    config.setParameter("playTime", "1h");
    start();
    countUpTo(100000);
    mp().setPlayState(MediaPlayer::Playing);
    fplay->Timer2Timer();
    EXPECT_EQ(session->playedSecs(), 100001);
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(ViewingReports, TheTickGivesTheWindowWiderRoundCornersInAnyState)
{
    // No play state is set, so the reshaping does not depend on the player's state.
    start();
    // On a slow machine the running timer may have ticked during start(): begin from the narrow
    // corners the window is shown with.
    named<QTimer>(fplay, "Timer2")->stop();
    // The window is given 10-pixel corners so that a change made by the tick can be seen.
    setRoundRegion(fplay, 0, 0, fplay->width(), fplay->height(), 10, 10);
    const QRegion before = fplay->mask();
    fplay->Timer2Timer();
    EXPECT_NE(fplay->mask(), before);
    EXPECT_TRUE(fplay->mask().contains(QPoint(fplay->width() / 2, fplay->height() / 2)));
    // A 20-pixel corner ellipse leaves out the corner pixels that a 10-pixel one keeps.
    EXPECT_FALSE(fplay->mask().contains(QPoint(2, 2)));
}

// The address is the node, the last six bytes, of two sequential UUIDs. With byte i set to i * 17,
// bytes 10 to 15 are 170 to 255, written AA-BB-CC-DD-EE-FF.
TEST(MacAddress, FormatsTheNodeOfTwoAgreeingUuids)
{
    SequentialUuid a;
    a.status = UuidStatus::Ok;
    for (int i = 0; i < 16; ++i)
        a.bytes[i] = static_cast<std::uint8_t>(i * 17);
    SequentialUuid b = a;
    // Only the node bytes must agree; a difference in the first byte still gives the address.
    b.bytes[0] = 0xFF; // time bytes differ between calls
    EXPECT_EQ(macAddressFrom(a, b), "AA-BB-CC-DD-EE-FF");

    SequentialUuid local = a;
    // A UUID reported as local-only gives no address, in either argument.
    local.status = UuidStatus::LocalOnly;
    EXPECT_EQ(macAddressFrom(local, a), "");
    EXPECT_EQ(macAddressFrom(a, local), "");
    SequentialUuid other = a;
    // Nodes that differ, here in the last byte, give no address.
    other.bytes[15] = 0;
    EXPECT_EQ(macAddressFrom(a, other), "");
    SequentialUuid missing;
    // Two default-constructed UUIDs also give an empty address.
    EXPECT_EQ(macAddressFrom(missing, missing), "");
}

} // namespace
