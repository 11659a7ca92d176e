// The player window's start sequence against the local test service: the parameter fetch and its
// fallback, setup.ini, the pending stop report, the advertisement and the update decision.
#include "app_path.h"
#include "codepage.h"
#include "file_bytes.h"
#include "gui/application.h"
#include "player_windows_fixture.h"
#include "regional_settings.h"
#include "service_pages.h"
#include "setup_ini.h"
#include "skin/click_label.h"
#include "skin/image_button.h"
#include "skin/skinned_frame.h"
#include "test_locales.h"
#include "test_service.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace {

// Fixture for the player's start sequence against a local test service. A test adjusts config and
// writes setup.ini in its own temporary directory, then calls start(). It then checks the
// service's recorded requests, the fake browsers (wb, wb1), the fake control (mp), the scripted
// dialogs and the file the run left behind.
class StartSequence : public PlayerWindows
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, so deployment and the fakes exist before this fixture
        // points deployment.webServer at the local service.
        PlayerWindows::SetUp();
        // setupPath() builds on dir, so a directory that could not be created would send every
        // file check to a meaningless path.
        ASSERT_TRUE(dir.isValid());
        // base is the service's address with an empty path, so an expected target reads as base +
        // ServicePaths::home and the like.
        base = service.url("");
        // Pages are registered from config only when start() runs, so tests change config freely
        // before that.
        config = ServiceConfig::defaults(base);
        deployment.webServer = service.hostPort();
        // Recorded here because a terminate request cannot be undone; expectNotTerminated uses it
        // to decide whether a check is possible at all.
        terminatedBefore = Application::instance()->terminated();
    }

    // Registers the service's pages as config gives them, then creates the windows.
    void start()
    {
        // Must come before createWith, because creating the windows already runs the parameter
        // fetch and the stop report. A config change after this takes effect only once the pages
        // are registered again.
        registerServicePages(service, config);
        createWith(setupPath());
    }

    // The windows in the program's order, the player with its settings file at setup.
    void createWith(const std::string& setup)
    {
        // Drops any windows from an earlier creation in the same test, so a second createWith
        // builds fresh ones that read setup.ini anew.
        player.reset();
        notice.reset();
        portal.reset();
        create(fakeControls(), setup);
    }

    // Starts with short request limits against a service that accepts the request for path and
    // answers only when the test is over.
    void startWithSilent(const char* path)
    {
        // With a 300 ms read limit and a 120000 ms pause on the service, only the read time-out
        // can end the request well under the 60000 ms bound checked below.
        requestLimits.connectMs = 2000;
        requestLimits.readMs = 300;
        registerServicePages(service, config);
        // Set after registerServicePages, so the raw pause replaces the page that was just
        // registered for path.
        service.setRaw(path, {TestService::RawStep::pause(120000)});
        QElapsedTimer clock;
        clock.start();
        createWith(setupPath());
        EXPECT_LT(clock.elapsed(), 60000) << "the read time-out, not the service, must end it";
    }

    // The file lives in the fresh temporary directory, so a test that writes nothing starts as a
    // first start, with no setup.ini.
    std::string setupPath() const { return dir.filePath("setup.ini").toStdString(); }
    void writeSetup(const std::string& text) const { writeBytes(setupPath(), text); }
    std::string readSetup() const { return readBytes(setupPath()); }
    bool setupExists() const { return std::filesystem::exists(setupPath()); }

    // The targets the service saw for path, in order.
    std::vector<std::string> requestsFor(const char* path) const
    {
        // Targets include the query, e.g. the stop report path followed by
        // "?ID=0&FlowID=0&PlaySec=0", so tests compare whole requests.
        return requestTargets(service, path);
    }
    std::vector<std::string> stopReports() const { return requestsFor(ServicePaths::stopReport); }

    // The terminate request cannot be taken back within a test program, so only a test that
    // starts unterminated (each does under ctest, which runs every test on its own) can tell
    // that none was made.
    void expectNotTerminated() const
    {
        if (!terminatedBefore) {
            EXPECT_FALSE(Application::instance()->terminated());
        }
    }
    void expectUpdaterStarted() const
    {
        // Exactly one shell open, of the updater in the program's directory, and the program must
        // then have asked to terminate.
        EXPECT_EQ(opened, std::vector<std::string>{AppPath() + "zelmora-update"});
        EXPECT_TRUE(Application::instance()->terminated());
    }
    void expectNoUpdater() const
    {
        EXPECT_TRUE(opened.empty());
        expectNotTerminated();
    }

    std::string localPage(const char* name) const
    {
        // Local pages sit under the advertisement browser's path, e.g. localPage("message1.html")
        // for the offline index page.
        return adsBrowser().Path().toStdString() + name;
    }
    QString url(const std::string& s) const { return QString::fromStdString(s); }

    TestService service;
    ServiceConfig config;
    std::string base;
    QTemporaryDir dir;
    bool terminatedBefore = false;
};

// The exact text the update question must show, compared after conversion from UTF-8.
const char* const updateQuestion = "软件检测到有新的版本，确定现在就要升级到最新版本吗？";
// Shown by the menu's update command when the offered version needs no update.
const char* const newestMessage = "您的软件现在已经是最新的版本！";

TEST_F(StartSequence, FirstStartOpensThePortalStartsTheDayAndSendsTheOwedStopReport)
{
    // No setup.ini exists, so this is a first start.
    start();

    // No user id is known yet, so the portal goes home with an empty qxid.
    EXPECT_EQ(wb().navigations, QStringList{url(base + ServicePaths::home + "?qxid=")});
    EXPECT_EQ(session->userNo(), "0");
    EXPECT_EQ(session->flowNo(), "0");
    EXPECT_EQ(session->playedSecs(), 0);
    // "3600" is the default page's playTime; NoPlayTimeMeansZero shows that a missing playTime
    // gives "0".
    EXPECT_EQ(session->parameters().playLimit, "3600");
    EXPECT_TRUE(fplay->paramsLoaded);

    const std::string setup = readSetup();
    // A missing file counts as a new day: the counter is written as 0 with today's date, and a
    // report of zeros is owed.
    EXPECT_NE(setup.find("qx1=0"), std::string::npos) << setup;
    EXPECT_NE(setup.find("date=" + Regional::todayText()), std::string::npos) << setup;
    EXPECT_EQ(stopReports(), std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                                      "?ID=0&FlowID=0&PlaySec=0"});
    // Written only because the default service answers the stop report with exactly "1".
    EXPECT_NE(setup.find("issubmit=1"), std::string::npos) << setup;

    // The parameter page is asked for once, without a query, with the client's own headers.
    const auto params = requestsFor(ServicePaths::parameters);
    ASSERT_EQ(params, std::vector<std::string>{ServicePaths::parameters});
    // front() is the first request of the run; the header checks rely on the parameter fetch
    // coming before any other request.
    const auto request = service.requests().front();
    EXPECT_EQ(request.header("Accept"), "text/html, */*");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");

    EXPECT_EQ(wb1().navigations, QStringList{url(base + ServicePaths::ads)});
    EXPECT_TRUE(mp().calls.contains(QStringLiteral("showVerb")));
    EXPECT_TRUE(dialogs->boxes.empty());
    expectNoUpdater();
}

class StopAnswer : public StartSequence, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(StopAnswer, OnlyAnExactOneSettlesTheReport)
{
    // Each value below is the stop report's whole answer body.
    config.stopAnswer = GetParam();
    start();
    ASSERT_EQ(stopReports().size(), 1u);
    const bool accepted = std::string(GetParam()) == "1";
    // Only "1" settles the report. "1\r\n", " 1" and "11" do not, so surrounding bytes are not
    // trimmed. SetupIni reads a missing issubmit as "0".
    EXPECT_EQ(SetupIni(setupPath()).issubmit(), accepted ? "1" : "0");
    // An unsettled report leaves no issubmit key in the file at all, rather than a written "0".
    EXPECT_EQ(readSetup().find("issubmit") != std::string::npos, accepted);
    EXPECT_TRUE(dialogs->boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, StopAnswer,
                         ::testing::Values("1", "1\r\n", " 1", "0", "", "11", "ok"));

TEST_F(StartSequence, AStopReportThatFailsIsDroppedSilently)
{
    registerServicePages(service, config);
    // A 500 status with the body "1" still leaves the report owed: the body alone does not settle
    // it.
    service.setPage(ServicePaths::stopReport, "1", 500);
    createWith(setupPath());
    EXPECT_EQ(stopReports().size(), 1u);
    EXPECT_EQ(SetupIni(setupPath()).issubmit(), "0");
    EXPECT_TRUE(dialogs->boxes.empty());
    // the sequence goes on
    EXPECT_EQ(wb1().navigations, QStringList{url(base + ServicePaths::ads)});
    EXPECT_TRUE(mp().calls.contains(QStringLiteral("showVerb")));
}

TEST_F(StartSequence, SameDayKeepsTheCounterAndItsDate)
{
    const std::string setup =
        "[playinfo]\r\nuserid=u5\r\nflowid=f7\r\nqx1=120\r\ndate=" + Regional::todayText() +
        "\r\nissubmit=1\r\n";
    writeSetup(setup);
    start();
    // Byte-for-byte equality shows that a same-day start with a settled report rewrites nothing in
    // the file.
    EXPECT_EQ(readSetup(), setup);
    EXPECT_EQ(session->userNo(), "u5");
    EXPECT_EQ(session->flowNo(), "f7");
    EXPECT_EQ(session->playedSecs(), 120);
    EXPECT_EQ(session->playDate(), Regional::todayText());
    EXPECT_TRUE(stopReports().empty());
    // the user id is read only after the portal was sent home
    EXPECT_EQ(wb().navigations, QStringList{url(base + ServicePaths::home + "?qxid=")});
}

class SettledReport : public StartSequence, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SettledReport, AnythingButZeroSendsNoStopReport)
{
    // Only the exact value "0" (or a missing file) owes a report; "", "00" and "no" count as
    // settled.
    const std::string setup = "[playinfo]\r\nqx1=5\r\ndate=" + Regional::todayText() +
                              "\r\nissubmit=" + GetParam() + "\r\n";
    writeSetup(setup);
    start();
    EXPECT_TRUE(stopReports().empty());
    EXPECT_EQ(readSetup(), setup);
}

INSTANTIATE_TEST_SUITE_P(Marks, SettledReport, ::testing::Values("1", "", "00", "no"));

TEST_F(StartSequence, NewDayReportsYesterdaysSecondsThenCountsFromZero)
{
    // the owed report goes out whether reports are switched on or not
    config.setParameter("collectFlag", "0");
    // a date in another format counts as another day, too
    writeSetup("[playinfo]\r\nuserid=u5\r\nflowid=f7\r\nqx1=300\r\ndate=1999-01-01\r\n"
               "issubmit=0\r\n[sys]\r\nsoundVolum=60\r\n");
    // The new day reports the stored ids and the 300 seconds, then resets the counter.
    start();
    EXPECT_EQ(stopReports(), std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                                      "?ID=u5&FlowID=f7&PlaySec=300"});
    SetupIni ini(setupPath());
    EXPECT_EQ(ini.playedSecs(), "0");
    EXPECT_EQ(ini.date(), Regional::todayText());
    EXPECT_EQ(ini.issubmit(), "1");
    // The user id survives the new-day rewrite, and the [sys] section is left in place.
    EXPECT_EQ(ini.userId(), "u5");
    EXPECT_EQ(session->playedSecs(), 0);
}

TEST_F(StartSequence, StoredVolumePlacesTheKnobAndSetsTheControl)
{
    writeSetup("[sys]\r\nsoundVolum=60\r\n");
    start();
    // Stored 60 puts the knob at x 60; the bar's width is x − 36 = 24, and the control's volume
    // becomes 48.
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 60);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), 24);
    EXPECT_EQ(mp().volume(), 48);

    player.reset();
    writeSetup("[sys]\r\nsoundVolum=89\r\n");
    createWith(setupPath());
    // Stored 89 gives x 89, a 53-pixel bar (89 − 36) and volume 99.
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 89);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), 53);
    EXPECT_EQ(mp().volume(), 99);

    // stored edges far outside the knob's range are kept within it
    for (const auto& [stored, left, volume] : std::vector<std::tuple<std::string, int, int>>{
             {"-2147483648", 36, 0}, {"0", 36, 0}, {"2147483647", 89, 99}}) {
        player.reset();
        writeSetup("[sys]\r\nsoundVolum=" + stored + "\r\n");
        createWith(setupPath());
        EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), left) << stored;
        EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), left - 36) << stored;
        EXPECT_EQ(mp().volume(), volume) << stored;
    }
}

TEST_F(StartSequence, FirstStartWithoutVolumeKeepsTheFormsKnobAndTheControlsVolume)
{
    start();
    // Without soundVolum, the form's own knob position 37 (bar 3) stays, and the control keeps its
    // own 50 because setVolume is never called.
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 37);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), 3);
    EXPECT_EQ(mp().volume(), 50);
    EXPECT_FALSE(mp().calls.filter(QStringLiteral("setVolume")).size());
}

// One malformed setup.ini. It records the expected stop report query, the session's counter, and
// qx1 as stored afterwards.
struct Malformed
{
    const char* setup;
    const char* stopReport; // the owed report's query, empty when none is owed
    int playedSecs;
    const char* storedSecs; // qx1 afterwards: "0" when the new day rewrote it
};

// Names each case by its file text, so a failure shows which file broke it.
void PrintTo(const Malformed& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.setup);
}

class MalformedSetup : public StartSequence, public ::testing::WithParamInterface<Malformed>
{
};

TEST_P(MalformedSetup, ReadsTheDefaultAndTheSequenceGoesOn)
{
    std::string setup = GetParam().setup;
    const std::string today = Regional::todayText();
    // Only the first "TODAY" is replaced; its five characters become the date text the program
    // writes.
    if (auto at = setup.find("TODAY"); at != std::string::npos)
        setup.replace(at, 5, today);
    writeSetup(setup);
    // the update check at the end asks, and is answered No
    config.setParameter("version", "6");
    config.setParameter("isUpdate", "0");
    start();

    // The single box is the update question; no error box came from the malformed values.
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].text, QString::fromUtf8(updateQuestion));
    EXPECT_EQ(session->playedSecs(), GetParam().playedSecs);
    EXPECT_EQ(SetupIni(setupPath()).playedSecs(), GetParam().storedSecs);
    EXPECT_EQ(SetupIni(setupPath()).date(), today);
    // the form's knob and the control's own volume, as on a first start
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 37);
    EXPECT_EQ(mp().volume(), 50);
    EXPECT_FALSE(mp().calls.filter(QStringLiteral("setVolume")).size());
    std::vector<std::string> owed;
    if (*GetParam().stopReport)
        owed.push_back(std::string(ServicePaths::stopReport) + GetParam().stopReport);
    EXPECT_EQ(stopReports(), owed);
    EXPECT_EQ(wb1().navigations, QStringList{url(base + ServicePaths::ads)});
    EXPECT_TRUE(mp().calls.contains(QStringLiteral("showVerb")));
    expectNoUpdater();
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedSetup,
    ::testing::Values(
        Malformed{"[playinfo]\r\nqx1=abc\r\nissubmit=0\r\n", "?ID=0&FlowID=0&PlaySec=0", 0, "0"},
        Malformed{"[playinfo]\r\nqx1=1.5\r\nissubmit=1\r\n", "", 0, "0"},
        // the same day writes no counter, so the malformed one stays until a report writes it
        Malformed{"[playinfo]\r\nqx1=9x\r\ndate=TODAY\r\nissubmit=1\r\n", "", 0, "9x"},
        Malformed{"[playinfo]\r\nqx1=3\r\ndate=TODAY\r\nissubmit=0\r\n[sys]\r\nsoundVolum=x7\r\n",
                  "?ID=0&FlowID=0&PlaySec=3", 3, "3"},
        Malformed{"[playinfo]\r\ndate=TODAY\r\nissubmit=1\r\n[sys]\r\nsoundVolum=\r\n", "", 0, "0"},
        Malformed{"[playinfo]\r\nqx1=5\r\ndate=TODAY\r\nissubmit=1\r\n[sys]\r\n"
                  "soundVolum=99999999999\r\n",
                  "", 5, "5"}));

TEST_F(StartSequence, ASilentServiceIsAFailedFetchAndTheSequenceGoesOffline)
{
    startWithSilent(ServicePaths::parameters);
    // The silent parameter page is treated like any failed fetch: the local index page, play limit
    // "0", the local animation, and no setup.ini written at all.
    EXPECT_FALSE(fplay->paramsLoaded);
    EXPECT_EQ(session->parameters().indexPage, localPage("message1.html"));
    EXPECT_EQ(session->parameters().playLimit, "0");
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(wb1().navigations, QStringList{url(localPage("zelmora.swf"))});
    EXPECT_TRUE(mp().calls.contains(QStringLiteral("showVerb")));
    EXPECT_FALSE(setupExists());
}

TEST_F(StartSequence, ASilentStopReportStaysOwedAndTheSequenceGoesOn)
{
    startWithSilent(ServicePaths::stopReport);
    // The silent report was sent once but never answered, so issubmit stays "0" and the next start
    // owes it again.
    EXPECT_EQ(stopReports().size(), 1u);
    EXPECT_EQ(SetupIni(setupPath()).issubmit(), "0");
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(wb1().navigations, QStringList{url(base + ServicePaths::ads)});
    EXPECT_TRUE(mp().calls.contains(QStringLiteral("showVerb")));
}

TEST_F(StartSequence, AParameterPageOverTheBodyLimitIsAFailedFetch)
{
    // the program's own limits
    config.setParameter("padding", std::string(4 * 1024 * 1024, 'x'));
    start();
    EXPECT_FALSE(fplay->paramsLoaded);
    EXPECT_EQ(session->parameters().indexPage, localPage("message1.html"));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_TRUE(stopReports().empty());
}

TEST_F(StartSequence, UnderAChineseLocaleTheFileHoldsCodePage936)
{
    auto& locales = Locales::instance();
    // Building a locale needs system tools, so the test is skipped rather than failed where they
    // are absent.
    if (!locales.available())
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    locales.build({{"zh_CN", "UTF-8"}});
    ScopedLocale chinese("zh_CN.UTF-8");
    ASSERT_TRUE(chinese.ok());
    // "用户42", as the service sends it
    const std::string user = "\xD3\xC3\xBB\xA7"
                             "42";
    config.startAnswer = "FlowID=F1;UserID=" + user + ";ServerTime=1765800000";
    start();
    // These session steps end with setup.ini written under the Chinese locale, with the user id
    // and a date from the regional settings.
    session->selectPaidItem("7", "8", "n", "r");
    ASSERT_TRUE(session->sendStartReport());
    session->viewingStopped();

    // "2026年12月15日" and the like: the year mark in code page 936, not in UTF-8
    const std::string date = SetupIni(setupPath()).date();
    // Byte checks: the year mark must appear in its code page 936 form and never in its UTF-8
    // form.
    EXPECT_NE(date.find("\xC4\xEA"), std::string::npos) << date;
    EXPECT_EQ(date.find("\xE5\xB9\xB4"), std::string::npos) << date;
    EXPECT_EQ(SetupIni(setupPath()).userId(), user);
    // every byte of the file reads as code page 936 text and back
    const std::string file = readSetup();
    // A byte that is not valid code page 936 would decode to the replacement character; the round
    // trip must give back the file unchanged.
    EXPECT_FALSE(fromCp936(file).contains(QChar::ReplacementCharacter)) << file;
    EXPECT_EQ(toCp936(fromCp936(file)), file);
}

class FailedFetch : public StartSequence, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FailedFetch, FallsBackToTheLocalPagesAndSkipsTheRest)
{
    // true: the page answers 500. false: the address of a service whose destructor at the end of
    // this block leaves nothing listening.
    if (GetParam()) {
        config.parameterStatus = 500;
    } else {
        // nothing listens there
        TestService gone;
        deployment.webServer = gone.hostPort();
    }
    // Each of these would show if reached: "6" with isUpdate "1" updates at once, the unreadable
    // qx1 would owe a report, and 60 would move the knob. The checks below show that none of it
    // happened.
    config.setParameter("version", "6");
    config.setParameter("isUpdate", "1");
    // read, it would end the sequence in the error box
    writeSetup("[playinfo]\r\nqx1=abc\r\nissubmit=0\r\n[sys]\r\nsoundVolum=60\r\n");
    start();

    EXPECT_EQ(session->parameters().indexPage, localPage("message1.html"));
    EXPECT_FALSE(fplay->paramsLoaded);
    EXPECT_EQ(session->parameters().playLimit, "0");
    // Empty rather than "0", because after a failed fetch setup.ini is never read.
    EXPECT_EQ(session->userNo(), "");
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_TRUE(stopReports().empty());
    // The portal is never sent home on this path.
    EXPECT_TRUE(wb().navigations.isEmpty());
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 37);
    EXPECT_EQ(mp().volume(), 50);
    EXPECT_TRUE(mp().calls.contains(QStringLiteral("showVerb")));
    EXPECT_EQ(wb1().navigations, QStringList{url(localPage("zelmora.swf"))});
    expectNoUpdater();
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedFetch, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ErrorStatus" : "NoServer"; });

TEST_F(StartSequence, ShowingAgainAfterAFailedFetchStartsReducedAndSkipsThePortal)
{
    // The first creation's fetch fails with 404, so the window starts reduced.
    config.parameterStatus = 404;
    start();
    ASSERT_FALSE(fplay->paramsLoaded);
    fplay->hide();
    mp().calls.clear();
    // The pages are registered again with status 200, so the fetch made by the next show can
    // succeed.
    config.parameterStatus = 200;
    registerServicePages(service, config);
    // Shown here so the test can see the player's show hide it again.
    fselect->show();

    // Taken before the show, since the reduced window sizes itself to the control plus 6 pixels.
    const int mpWidth = playerControl().widget()->width();
    fplay->show();
    settle();
    EXPECT_EQ(fplay->width(), mpWidth + 6);
    EXPECT_FALSE(named(fplay, "ads")->isVisible());
    EXPECT_FALSE(fselect->isVisible());
    // the reduced window's show verb, then the one at the end
    EXPECT_EQ(mp().calls.filter(QStringLiteral("showVerb")).size(), 2);
    EXPECT_TRUE(wb().navigations.isEmpty());
    // The service's home page proves that the show fetched the parameters again. The stop report
    // owed by the first creation goes out now, once.
    EXPECT_EQ(session->parameters().indexPage, base + ServicePaths::home);
    EXPECT_EQ(stopReports().size(), 1u);
    // paramsLoaded stays 0 until a click on the window
    EXPECT_FALSE(fplay->paramsLoaded);
}

TEST_F(StartSequence, ContactAndNoticeTextsComeFromThePage)
{
    start();
    // The default page's qq, telePhone, warningTitle and warningContent fill these texts.
    EXPECT_EQ(fselect->SpeedButton4->toolTip(), QStringLiteral("10000"));
    EXPECT_EQ(fselect->tele->text(), QStringLiteral("客服电话：010-00000000"));
    EXPECT_EQ(Form4->windowTitle(), QStringLiteral("Zelmora 公告"));
    EXPECT_EQ(Form4->Memo1->toPlainText(),
              QStringLiteral("欢迎使用 Zelmora 播放器。领取礼品后请点击确定。"));
}

TEST_F(StartSequence, EmptyContactAndNoticeTextsLeaveTheFormsTexts)
{
    // These windows are built only to read the texts the forms are designed with. start() replaces
    // them, and the new ones must show the same texts.
    session = std::make_unique<PlayerSession>(deployment, setupPath());
    flow = std::make_unique<PlayerFlow>(*session);
    portal = std::make_unique<Tfselect>(*session, fakeControls(), *flow);
    notice = std::make_unique<TForm4>(*session);
    fselect = portal.get();
    Form4 = notice.get();
    const QString hint = fselect->SpeedButton4->toolTip();
    const QString tele = fselect->tele->text();
    const QString caption = Form4->windowTitle();
    const QString memo = Form4->Memo1->toPlainText();
    // An empty qq, a missing telePhone and an empty title leave the designed texts. Content "x"
    // without a title does not replace the notice either.
    config.setParameter("qq", "");
    config.removeParameter("telePhone");
    config.setParameter("warningTitle", "");
    config.setParameter("warningContent", "x");
    start();
    EXPECT_EQ(fselect->SpeedButton4->toolTip(), hint);
    EXPECT_EQ(fselect->tele->text(), tele);
    EXPECT_EQ(Form4->windowTitle(), caption);
    EXPECT_EQ(Form4->Memo1->toPlainText(), memo);
}

TEST_F(StartSequence, ANoticeTitleReplacesTheWholeTextEvenWithNoContent)
{
    // A title alone replaces the window title, the skinned caption and the memo, which becomes
    // empty.
    config.setParameter("warningTitle", "T");
    config.removeParameter("warningContent");
    start();
    EXPECT_EQ(Form4->windowTitle(), QStringLiteral("T"));
    EXPECT_EQ(Form4->suiForm1->caption(), QStringLiteral("T"));
    EXPECT_EQ(Form4->Memo1->toPlainText(), QString());
}

TEST_F(StartSequence, AFailedWriteOfTheNewDayShowsTheErrorBoxAndTheSequenceGoesOn)
{
    // root may write anywhere, but not below a regular file
    const std::string blocker = dir.filePath("blocker").toStdString();
    // A regular file where the directory should be makes the write fail, even for a user who may
    // write anywhere.
    std::ofstream(blocker) << "x";
    registerServicePages(service, config);
    createWith(blocker + "/setup.ini");
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
    // The error text names the failing path.
    EXPECT_TRUE(dialogs->boxes[0].text.contains(QString::fromStdString(blocker)))
        << dialogs->boxes[0].text.toStdString();
    // the owed report (a missing file owes one), the advertisement and the show verb follow
    EXPECT_EQ(stopReports(), std::vector<std::string>{std::string(ServicePaths::stopReport) +
                                                      "?ID=0&FlowID=0&PlaySec=0"});
    EXPECT_EQ(wb1().navigations, QStringList{url(base + ServicePaths::ads)});
    EXPECT_TRUE(mp().calls.contains(QStringLiteral("showVerb")));
    // The counter starts at 0 even though the new day could not be saved.
    EXPECT_EQ(session->playedSecs(), 0);
    expectNoUpdater();
}

TEST_F(StartSequence, NoPlayTimeMeansZero)
{
    config.removeParameter("playTime");
    start();
    EXPECT_EQ(session->parameters().playLimit, "0");
}

struct AdsCase
{
    // nullptr removes adsURL from the page, which differs from the empty string.
    const char* adsURL; // nullptr: the page lacks the name
    const char* shown;  // nullptr: the local animation
};

void PrintTo(const AdsCase& c, std::ostream* os)
{
    *os << "adsURL " << (c.adsURL ? ::testing::PrintToString(c.adsURL) : "missing");
}

class Advertisement : public StartSequence, public ::testing::WithParamInterface<AdsCase>
{
};

TEST_P(Advertisement, LocalAnimationUnlessThePageNamesAnAddress)
{
    // Cases: lowercase "zelmora", "" and a missing name all show the local animation, while
    // "Zelmora" is shown as given, so the comparison is case-sensitive. A URL is navigated to as
    // given, with non-ASCII bytes percent-escaped.
    if (GetParam().adsURL)
        config.setParameter("adsURL", GetParam().adsURL);
    else
        config.removeParameter("adsURL");
    start();
    const std::string want = GetParam().shown ? GetParam().shown : localPage("zelmora.swf");
    EXPECT_EQ(wb1().navigations, QStringList{url(want)});
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Advertisement,
    ::testing::Values(AdsCase{"zelmora", nullptr}, AdsCase{"", nullptr}, AdsCase{nullptr, nullptr},
                      AdsCase{"Zelmora", "Zelmora"}, AdsCase{"http://h/a.html", "http://h/a.html"},
                      // code page 936 bytes as their escapes
                      AdsCase{"http://h/a.html?u=\xD3\xC3", "http://h/a.html?u=%D3%C3"}));

// One row of the update table: the offered version, the isUpdate flag, the scripted answer, and
// whether a question and the update are expected.
struct VersionCase
{
    const char* version;
    const char* isUpdate;
    Dialogs::Result answer; // to the question, when one is asked
    bool asks;
    bool updates;
};

void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << "version " << c.version << " isUpdate " << ::testing::PrintToString(c.isUpdate);
}

class UpdateDecision : public StartSequence, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(UpdateDecision, NewerVersionsUpdateAtOnceOrAfterTheUsersYes)
{
    const auto& c = GetParam();
    config.setParameter("version", c.version);
    config.setParameter("isUpdate", c.isUpdate);
    // One queued answer for the single box that may be asked.
    dialogs->boxAnswers = {c.answer};
    start();
    if (c.asks) {
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("信息提示"));
        EXPECT_EQ(dialogs->boxes[0].text, QString::fromUtf8(updateQuestion));
        EXPECT_EQ(dialogs->boxes[0].buttons, Dialogs::Buttons::YesNo);
        EXPECT_EQ(dialogs->boxes[0].icon, Dialogs::Icon::Question);
    } else {
        EXPECT_TRUE(dialogs->boxes.empty());
    }
    if (c.updates)
        expectUpdaterStarted();
    else
        expectNoUpdater();
    // the show verb follows the decision, whatever it was
    ASSERT_FALSE(mp().calls.isEmpty());
    // The show verb is the last call to the control, after the decision, whether it asked, updated
    // or did nothing.
    EXPECT_EQ(mp().calls.last(), QStringLiteral("showVerb"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateDecision,
    ::testing::Values(VersionCase{"5", "1", Dialogs::Result::Yes, false, false},
                      VersionCase{"4", "1", Dialogs::Result::Yes, false, false},
                      VersionCase{"0", "0", Dialogs::Result::Yes, false, false},
                      VersionCase{"6", "1", Dialogs::Result::No, false, true},
                      VersionCase{"6", "0", Dialogs::Result::Yes, true, true},
                      VersionCase{"6", "", Dialogs::Result::No, true, false},
                      VersionCase{"12", "yes", Dialogs::Result::No, true, false}));

class UnreadableVersion : public StartSequence, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(UnreadableVersion, EndsInTheErrorBoxAfterTheAdvertisement)
{
    // nullptr removes the version; "6\r\n" and "v6" are present but not plain integers.
    if (GetParam())
        config.setParameter("version", GetParam());
    else
        config.removeParameter("version");
    config.setParameter("isUpdate", "1");
    start();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
    // The conversion message quotes the raw value as textForMessage renders it; a missing version
    // quotes the empty string.
    EXPECT_EQ(dialogs->boxes[0].text,
              QStringLiteral("'%1' is not a valid integer value")
                  .arg(QString::fromStdString(textForMessage(GetParam() ? GetParam() : ""))));
    // The advertisement has already been shown when the version is read, but the show verb that
    // would follow it never comes.
    EXPECT_EQ(wb1().navigations, QStringList{url(base + ServicePaths::ads)});
    EXPECT_FALSE(mp().calls.contains(QStringLiteral("showVerb")));
    expectNoUpdater();
}

INSTANTIATE_TEST_SUITE_P(Pages, UnreadableVersion, ::testing::Values(nullptr, "6\r\n", "v6"));

// No window is active while the sequence runs: its error box belongs to the player window.
TEST_F(StartSequence, TheSequencesErrorBoxBelongsToThePlayerWindow)
{
    // "v6" cannot be read as an integer, which reliably produces the sequence's error box.
    config.setParameter("version", "v6");
    start();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].owner, static_cast<QWidget*>(fplay));
}

struct MenuCase
{
    // nullptr makes the parameter page answer 503, so no version is known when the menu is used.
    const char* version; // nullptr: no parameter page in this run
    bool updates;
};

void PrintTo(const MenuCase& c, std::ostream* os)
{
    *os << "version " << (c.version ? ::testing::PrintToString(c.version) : "not fetched");
}

class OnlineUpdateCommand : public StartSequence, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P(OnlineUpdateCommand, UpdatesUnlessTheOfferIsExactlyOurVersion)
{
    if (GetParam().version) {
        config.setParameter("version", GetParam().version);
    } else {
        // A 503 status makes the fetch fail, so the command runs with no offered version.
        config.parameterStatus = 503;
    }
    start();
    // "6" asked at start and was told No
    dialogs->boxes.clear();
    ASSERT_TRUE(opened.empty());

    // Unlike the start sequence, the command compares the version text exactly: only "5" is taken
    // as current, while "05", "4", "" and no version at all start the updater.
    named<QAction>(fplay, "N11")->trigger();
    if (GetParam().updates) {
        EXPECT_TRUE(dialogs->boxes.empty());
        expectUpdaterStarted();
    } else {
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("信息提示"));
        EXPECT_EQ(dialogs->boxes[0].text, QString::fromUtf8(newestMessage));
        EXPECT_EQ(dialogs->boxes[0].buttons, Dialogs::Buttons::Ok);
        EXPECT_EQ(dialogs->boxes[0].icon, Dialogs::Icon::Question);
        expectNoUpdater();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, OnlineUpdateCommand,
                         ::testing::Values(MenuCase{"5", false}, MenuCase{"6", true},
                                           MenuCase{"4", true}, MenuCase{"05", true},
                                           MenuCase{"", true}, MenuCase{nullptr, true}));

} // namespace
