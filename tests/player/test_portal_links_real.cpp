// The whole road of a programme link with the real controls: the portal page of the local test
// service, the link's address in Qt WebEngine, the descrambled clip in libmpv and the start report.
#include "../controls/media_files.h"
#include "controls/controls_factory.h"
#include "player_windows_fixture.h"
#include "service_pages.h"
#include "skin/image_button.h"
#include "test_service.h"

#include "codepage.h"
#include "skin/skinned_frame.h"

#include <QTemporaryDir>
#include <QWebEnginePage>

namespace {

class PortalLinksReal : public PlayerWindows
{
protected:
    // The windows with the real controls against the service, the portal at its home page;
    // the service has seen nothing yet. The home's address.
    QString openPortal()
    {
        EXPECT_TRUE(dir.isValid());
        ServiceConfig config = ServiceConfig::defaults(service.url(""));
        config.portalKey = deployment.portalKey;
        registerServicePages(service, config);
        EXPECT_FALSE(clipFile().empty());
        deployment.webServer = service.hostPort();
        const PlayerControls real{createMediaPlayer, createWebBrowser};
        create(real, dir.filePath("setup.ini").toStdString());
        const QString home = QString::fromStdString(service.url(ServicePaths::home) + "?qxid=");
        EXPECT_TRUE(waitUntil([&] { return fselect->wb->LocationURL() == home; }, 20000));
        service.clearRequests();
        return home;
    }

    // What a click on a programme link to media does: only the part after "#" changes.
    void follow(const QString& home, const std::string& media)
    {
        fselect->wb->Navigate(home + "#" +
                              QString::fromStdString(programmeLink(media, deployment.portalKey)));
    }

    // A click on the first programme link of the home page, as the user's, once the page has it.
    void clickFirstLink()
    {
        fselect->wb->widget()->findChild<QWebEnginePage*>()->runJavaScript(
            QStringLiteral("(function click() {"
                           "  var a = document.querySelector('a[href^=\"#\"]');"
                           "  if (a) a.click(); else setTimeout(click, 50);"
                           "})();"));
    }

    std::size_t count(const char* path) const { return requestTargets(service, path).size(); }

    // Waits for the portal's refresh after a programme link: the home page loaded once more.
    void waitForTheRefresh()
    {
        ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::home) >= 1; }, 20000));
        settle(500);
    }

    int state() const { return playerControl().playState(); }

    QTemporaryDir dir;
    TestService service;
};

TEST_F(PortalLinksReal, AProgrammeLinkOfThePortalPlaysAndReportsItsStart)
{
    const QString home = openPortal();
    ASSERT_FALSE(HasFailure());
    const std::string clip = service.url(ServicePaths::clip);
    follow(home, clip);
    ASSERT_TRUE(
        waitUntil([&] { return playerControl().playState() == MediaPlayer::Playing; }, 20000));
    EXPECT_EQ(playerControl().URL(), QString::fromStdString(clip));
    EXPECT_TRUE(session->paidItem());
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& r : service.requests())
                if (r.path() == ServicePaths::startReport)
                    return true;
            return false;
        },
        10000));
    EXPECT_FALSE(session->startDue());

    // The portal's refresh reloads the page, which must not hand the clip over again.
    settle(1500);
    int clipRequests = 0, homeRequests = 0;
    for (const auto& r : service.requests()) {
        clipRequests += r.path() == ServicePaths::clip;
        homeRequests += r.path() == ServicePaths::home;
    }
    EXPECT_EQ(homeRequests, 1);
    EXPECT_LE(clipRequests, 2); // libmpv may open the address twice to probe it
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalLinksReal, TheSameProgrammeLinkTwicePlaysTwice)
{
    openPortal();
    ASSERT_FALSE(HasFailure());
    clickFirstLink();
    ASSERT_TRUE(waitUntil([&] { return state() == MediaPlayer::Playing; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::startReport) == 1; }, 10000));
    waitForTheRefresh();
    named<ImageButton>(fplay, "suiImageButton1")->click();
    ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::stopReport) == 1; }, 10000));
    ASSERT_EQ(state(), MediaPlayer::Stopped);

    // the page's address is the link's already
    clickFirstLink();
    ASSERT_TRUE(waitUntil([&] { return state() == MediaPlayer::Playing; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return count(ServicePaths::startReport) == 2; }, 10000));
    EXPECT_EQ(count(ServicePaths::stopReport), 1u);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalLinksReal, SwitchingProgrammesSendsTheFirstViewingsStopBeforeTheNextStart)
{
    const QString longClip = dir.filePath("long.wmv");
    makeClip(longClip, 30);
    service.setFile("/zelmora/media/long.wmv", longClip.toStdString());
    const QString home = openPortal();
    ASSERT_FALSE(HasFailure());
    follow(home, service.url("/zelmora/media/long.wmv"));
    ASSERT_TRUE(waitUntil([&] { return state() == MediaPlayer::Playing; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::startReport) == 1; }, 10000));
    waitForTheRefresh();
    ASSERT_EQ(state(), MediaPlayer::Playing);

    follow(home, service.url(ServicePaths::clip));
    ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::startReport) == 2; }, 20000));
    EXPECT_EQ(playerControl().URL(), QString::fromStdString(service.url(ServicePaths::clip)));
    std::vector<std::string> reports;
    for (const auto& r : service.requests())
        if (r.path() == ServicePaths::startReport || r.path() == ServicePaths::stopReport)
            reports.push_back(r.path());
    EXPECT_EQ(reports,
              (std::vector<std::string>{ServicePaths::startReport, ServicePaths::stopReport,
                                        ServicePaths::startReport}));
    const auto stops = requestTargets(service, ServicePaths::stopReport);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].find("&FlowID=20001&"), std::string::npos) << stops[0];
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalLinksReal, AProgrammeThatCannotBeOpenedAfterAViewingSendsNoSecondStopReport)
{
    const QString home = openPortal();
    ASSERT_FALSE(HasFailure());
    follow(home, service.url(ServicePaths::clip));
    ASSERT_TRUE(waitUntil([&] { return state() == MediaPlayer::Playing; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::startReport) == 1; }, 10000));
    waitForTheRefresh();
    named<ImageButton>(fplay, "suiImageButton1")->click();
    ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::stopReport) == 1; }, 10000));

    // nothing listens there
    follow(home, "mms://127.0.0.1:1/none.wmv");
    ASSERT_TRUE(waitUntil(
        [&] { return playerControl().status() == QStringLiteral("无法打开媒体"); }, 20000))
        << playerControl().status().toStdString();
    settle(500);
    EXPECT_EQ(count(ServicePaths::stopReport), 1u);
    EXPECT_EQ(count(ServicePaths::startReport), 1u);
    EXPECT_TRUE(dialogs->boxes.empty());
}

// A page completes once for itself and once for each of its frames, and so does its reload: the
// portal's refresh after a programme link of a framed page must not hand the link over again,
// which would stop and restart the programme and refresh once more, for ever.
TEST_F(PortalLinksReal, TheRefreshOfAFramedPageDoesNotPlayItsLinkAgain)
{
    openPortal();
    ASSERT_FALSE(HasFailure());
    const QString framed = QString::fromStdString(service.url(ServicePaths::framedHome));
    ASSERT_TRUE(waitUntil([&] { return !fselect->wb->Busy(); }, 20000));
    fselect->wb->Navigate(framed);
    ASSERT_TRUE(
        waitUntil([&] { return count(ServicePaths::frame) >= 2 && !fselect->wb->Busy(); }, 20000));
    settle(500);
    service.clearRequests();

    clickFirstLink();
    ASSERT_TRUE(waitUntil([&] { return state() == MediaPlayer::Playing; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return count(ServicePaths::startReport) == 1; }, 10000));
    settle(1500);
    EXPECT_EQ(count(ServicePaths::startReport), 1u);
    EXPECT_LE(count(ServicePaths::clip), 2u); // libmpv may open the address twice to probe it
    EXPECT_TRUE(dialogs->boxes.empty());
}

// A portal page in code page 936 writes its links with the user's name and the service item's
// name as raw Chinese bytes, or as escapes of those bytes; the player reads them back as the page
// meant them, the greeting in Chinese, while the page's escapes of ASCII bytes stay escaped.
TEST_F(PortalLinksReal, LinksOfACodePage936PageHandOverTheirChineseTextsAsThePageWroteThem)
{
    auto gbk = [](const char* utf8) { return toCp936(QString::fromUtf8(utf8)); };
    struct Case
    {
        const char* what;
        std::string userName; // as the page writes it, in code page 936
        std::string itemName;
        std::string readUserName; // as the player reads it
        std::string readItemName;
        const char* caption;
    } cases[] = {
        {"raw bytes", gbk("张三"), gbk("包月服务"), gbk("张三"), gbk("包月服务"),
         "张三(VIP) 你好!"},
        {"escaped bytes", "%D5%C5%C8%FD", "%B0%FC%D4%C2%B7%FE%CE%F1", gbk("张三"), gbk("包月服务"),
         "张三(VIP) 你好!"},
        {"escaped ASCII", "a%26b%20c", "x%3Dy%25z", "a%26b%20c", "x%3Dy%25z",
         "a%26b%20c(VIP) 你好!"},
    };
    openPortal();
    ASSERT_FALSE(HasFailure());
    const std::string web = service.url("");
    service.setPage("/zelmora/zelmorainterface.aspx", "<p>ok</p>");
    service.setPage("/zelmora/login.html", "<p>ok</p>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page =
            "<!DOCTYPE html><html><head><meta charset=\"gbk\"></head><body>"
            "<a id=item href=\"" +
            web + "/zelmora/zelmorainterface.aspx?service_id=3&service_item_id=31" +
            "&service_item_name=" + c.itemName + "&return_url=" + web + "/zelmora/back.html\">" +
            gbk("包月") + "</a><a id=login href=\"" + web +
            "/zelmora/login.html?qxUserID=10042&qxUserName=" + c.userName +
            "&isVip=1&qxPlovUserID=P7&qxTransactionID=\">" + gbk("登录") + "</a></body></html>";
        service.setPage("/zelmora/gbk.html", page, 200, "text/html; charset=gbk");
        session->logIn("", "", "", "", "");
        session->selectPaidItem("", "", "", "");
        // a click on the link of the page, as the user's
        auto click = [&](const char* id) {
            fselect->wb->Navigate(QString::fromStdString(web + "/zelmora/gbk.html"));
            EXPECT_TRUE(waitUntil(
                [&] {
                    return fselect->wb->LocationURL().endsWith("gbk.html") && !fselect->wb->Busy();
                },
                20000));
            fselect->wb->widget()->findChild<QWebEnginePage*>()->runJavaScript(
                QStringLiteral("(function click() {"
                               "  var a = document.getElementById('%1');"
                               "  if (a) a.click(); else setTimeout(click, 50);"
                               "})();")
                    .arg(id));
        };

        click("item");
        ASSERT_TRUE(waitUntil([&] { return session->serviceNo() == "3"; }, 20000))
            << fselect->wb->LocationURL().toStdString();
        EXPECT_EQ(session->serviceItemNo(), "31");
        EXPECT_EQ(session->serviceItemText(), c.readItemName);
        EXPECT_EQ(session->returnPage(), web + "/zelmora/back.html");

        click("login");
        ASSERT_TRUE(waitUntil([&] { return session->userNo() == "10042"; }, 20000))
            << fselect->wb->LocationURL().toStdString();
        EXPECT_EQ(session->userName(), c.readUserName);
        EXPECT_EQ(session->vipMark(), "1");
        EXPECT_EQ(session->plovUserNo(), "P7");
        EXPECT_EQ(session->transactionNo(), "");
        EXPECT_EQ(fselect->suiForm1->caption(), QString::fromUtf8(c.caption));
    }
    EXPECT_TRUE(dialogs->boxes.empty());
}

} // namespace
