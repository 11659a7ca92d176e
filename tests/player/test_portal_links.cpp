// The portal window's handler of completed navigations: programme links, interface and login
// addresses, with fake controls.
#include "codepage.h"
#include "player_windows_fixture.h"
#include "service_pages.h"
#include "skin/skinned_frame.h"
#include "test_service.h"

#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The portal's home address with an empty qxid; a programme link is this address plus "#" plus the
// scrambled link.
const QString portalHome = QStringLiteral("http://127.0.0.1:1/zelmora/index.html?qxid=");

class PortalLinks : public PlayerWindows
{
protected:
    void SetUp() override
    {
        PlayerWindows::SetUp();
        ASSERT_TRUE(dir.isValid());
        registerServicePages(service, ServiceConfig::defaults(service.url("")));
        // The reports are switched on, so a paid item's start report can open a viewing.
        start.parameters.collectSwitch = "1";
        start.parameters.startReportPage = service.url(ServicePaths::startReport);
        create(fakeControls(), dir.filePath("setup.ini").toStdString());
        // The call logs are cleared after creation, so tests see only calls made by the handler.
        mp().calls.clear();
        wb().calls.clear();
    }

    // A paid viewing whose start report has returned: no start report is due.
    void openViewing()
    {
        // After these steps a paid item is set and no start is due, so a test can see the handler
        // make a start due again.
        session->requireStartReport();
        session->programmeLinkFollowed();
        ASSERT_TRUE(session->sendStartReport());
        ASSERT_FALSE(session->startDue());
    }

    // The portal arrives at a programme link to media.
    void follow(const std::string& media)
    {
        // complete() stands for the browser finishing a navigation at this address, which is how
        // the handler is reached.
        wb().complete(portalHome + "#" +
                      QString::fromStdString(programmeLink(media, deployment.portalKey)));
    }
    bool refreshed() const
    {
        // The cast holds only with the fake browser, which these fixtures always create through
        // fakeControls().
        return static_cast<FakeBrowser&>(*fselect->wb).calls.contains(QStringLiteral("Refresh"));
    }

    QTemporaryDir dir;
    TestService service;
};

TEST_F(PortalLinks, AProgrammeLinkStopsWhatPlaysAndLoadsTheNewAddress)
{
    // Both a playing and a paused player must be stopped first; the state number in the file name
    // makes each pass load a different address.
    for (int state : {MediaPlayer::Playing, MediaPlayer::Paused}) {
        mp().calls.clear();
        mp().setPlayState(state);
        openViewing();
        // Cleared, so paidItem being true afterwards proves the link set it.
        session->clearPaidItem();
        const std::string media = "mms://media.example/film" + std::to_string(state) + ".wmv";
        follow(media);
        // The stop comes before the new address, and the start report becomes due again.
        EXPECT_EQ(mp().calls, (QStringList{"stop", "setURL " + QString::fromStdString(media)}))
            << state;
        EXPECT_TRUE(session->startDue());
        EXPECT_TRUE(session->paidItem());
        EXPECT_TRUE(refreshed());
    }
}

TEST_F(PortalLinks, AProgrammeLinkWhileNothingPlaysOnlyLoads)
{
    // A stopped player gets no stop call, and no new start becomes due.
    mp().setPlayState(MediaPlayer::Stopped);
    openViewing();
    follow("http://127.0.0.1:1/zelmora/media/clip.wmv");
    EXPECT_EQ(mp().calls, (QStringList{"setURL http://127.0.0.1:1/zelmora/media/clip.wmv"}));
    EXPECT_FALSE(session->startDue());
    EXPECT_TRUE(session->paidItem());
    EXPECT_TRUE(refreshed());
}

TEST_F(PortalLinks, ARealMediaLinkStopsAndClosesWithoutLoading)
{
    openViewing();
    // A RealMedia link stops and closes the player but loads nothing, and still makes a start due.
    follow("rtsp://media.example/film.rm");
    EXPECT_EQ(mp().calls, (QStringList{"stop", "close"}));
    EXPECT_TRUE(session->startDue());
    EXPECT_TRUE(session->paidItem());
    EXPECT_TRUE(refreshed());
}

TEST_F(PortalLinks, PagesAndUnknownTypesLeavePlaybackAlone)
{
    // Pages, Flash, text and a two-character string are not media: no player call and no new
    // start, yet the link still sets the paid item and refreshes the portal.
    for (const char* media : {"http://media.example/page.htm", "http://media.example/x.swf",
                              "http://media.example/x.txt", "ab"}) {
        mp().calls.clear();
        wb().calls.clear();
        mp().setPlayState(MediaPlayer::Playing);
        openViewing();
        session->clearPaidItem();
        follow(media);
        EXPECT_TRUE(mp().calls.isEmpty()) << media;
        EXPECT_FALSE(session->startDue()) << media;
        EXPECT_TRUE(session->paidItem()) << media;
        EXPECT_TRUE(refreshed()) << media;
    }
}

TEST_F(PortalLinks, OnlyAddressesOfTheNetworkAreLoaded)
{
    // Local files, bare paths and these schemes are not network addresses: nothing is loaded, no
    // start is due and no error box opens.
    for (const char* media : {"file:///tmp/clip.avi", "/tmp/clip.wmv", "mmst://h/live.asf",
                              "smb://h/a.wmv", "av://lavfi:testsrc.wmv"}) {
        mp().calls.clear();
        mp().setPlayState(MediaPlayer::Playing);
        openViewing();
        follow(media);
        EXPECT_TRUE(mp().calls.isEmpty()) << media;
        EXPECT_FALSE(session->startDue()) << media;
    }
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PortalLinks, AForeignScrambledTextPlaysNothingButCountsAsALink)
{
    // Text after "#" that programmeLink did not produce plays nothing, yet still counts as a
    // followed link.
    wb().complete(portalHome + "#notscrambled");
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_TRUE(session->paidItem());
    EXPECT_TRUE(refreshed());
}

TEST_F(PortalLinks, AHashAsFirstCharacterIsNoLink)
{
    // With nothing before the "#", the address is not a programme link: no paid item and no
    // refresh.
    wb().complete(QStringLiteral("#") +
                  QString::fromStdString(programmeLink("mms://a/b.wmv", deployment.portalKey)));
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_FALSE(session->paidItem());
    EXPECT_FALSE(refreshed());
}

TEST_F(PortalLinks, TheTopAddressCountsNotTheCompletedFrame)
{
    follow("mms://media.example/a.wmv");
    // The reload of the handler's own refresh completes first and is no new navigation.
    wb().raiseNavigateComplete2();
    EXPECT_EQ(mp().calls, (QStringList{"setURL mms://media.example/a.wmv"}));
    // A frame that completes later, with the link still the top address, hands it over again.
    mp().setPlayState(MediaPlayer::Playing);
    wb().raiseNavigateComplete2();
    EXPECT_EQ(mp().calls, (QStringList{"setURL mms://media.example/a.wmv", "stop",
                                       "setURL mms://media.example/a.wmv"}));
}

TEST_F(PortalLinks, NoCompletionOfTheHandlersOwnRefreshIsANewNavigation)
{
    follow("mms://media.example/a.wmv");
    mp().setPlayState(MediaPlayer::Playing);
    // The reload's frames complete while its page still loads, then the page itself.
    wb().busy = true;
    wb().raiseNavigateComplete2();
    wb().raiseNavigateComplete2();
    wb().busy = false;
    wb().raiseNavigateComplete2();
    EXPECT_EQ(mp().calls, (QStringList{"setURL mms://media.example/a.wmv"}));
    EXPECT_EQ(wb().calls.count(QStringLiteral("Refresh")), 1);
    // What completes afterwards at the same address is the page's again.
    wb().raiseNavigateComplete2();
    EXPECT_EQ(mp().calls, (QStringList{"setURL mms://media.example/a.wmv", "stop",
                                       "setURL mms://media.example/a.wmv"}));
}

TEST_F(PortalLinks, AFailingControlEndsTheHandlerInTheErrorBox)
{
    mp().setPlayState(MediaPlayer::Playing);
    // The fake fails on stop, so the handler stops before setting the paid item or refreshing and
    // shows one error box.
    mp().failing = QStringList{"stop"};
    follow("mms://media.example/a.wmv");
    EXPECT_FALSE(session->paidItem());
    EXPECT_FALSE(refreshed());
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
}

TEST_F(PortalLinks, AnInterfaceAddressSelectsAPaidItem)
{
    mp().setPlayState(MediaPlayer::Playing);
    openViewing();
    // The return_url runs only to the next "&", so "x=2" is dropped; the item name stays escaped
    // as written.
    wb().complete(
        QStringLiteral("http://127.0.0.1:1/zelmorainterface.aspx?service_id=7&service_item_id=8"
                       "&service_item_name=%E7%94%B5+1&return_url=http://r/p?a=1&x=2"));
    EXPECT_EQ(session->serviceNo(), "7");
    EXPECT_EQ(session->serviceItemNo(), "8");
    EXPECT_EQ(session->serviceItemText(), "%E7%94%B5+1");
    EXPECT_EQ(session->returnPage(), "http://r/p?a=1");
    EXPECT_TRUE(session->paidItem());
    EXPECT_TRUE(session->startDue());
    EXPECT_TRUE(mp().calls.isEmpty());

    // Without the service's host it is nobody's interface address; absent values are emptied.
    session->clearPaidItem();
    // Another host is not the service's, so nothing changes and the service number stays 7.
    wb().complete(QStringLiteral("http://other.example/zelmorainterface.aspx?service_id=9"));
    EXPECT_FALSE(session->paidItem());
    EXPECT_EQ(session->serviceNo(), "7");
    // Parameters absent from the query are emptied, not kept from the previous address.
    wb().complete(QStringLiteral("http://127.0.0.1:1/zelmorainterface.aspx?service_id=9"));
    EXPECT_EQ(session->serviceNo(), "9");
    EXPECT_EQ(session->serviceItemNo(), "");
    EXPECT_EQ(session->returnPage(), "");
}

TEST_F(PortalLinks, ALoginAddressHandsOverTheUser)
{
    struct Case
    {
        const char* query;
        std::string user;
        QString greeting;
        bool notice;
    } cases[] = {
        {"qxUserID=42&qxUserName=%D5%C5&isVip=1&qxPlovUserID=5&qxTransactionID=77", "42",
         QStringLiteral("%D5%C5(VIP) 你好!"), true},
        {"qxUserID=42&qxUserName=li&isVip=01", "42", QStringLiteral("li 你好!"), false},
        {"qxUserID=42&qxUserName=li&isVip=true&qxTransactionID=", "42", QStringLiteral("li 你好!"),
         false},
        {"qxUserID=", "", QStringLiteral(" 你好!"), false},
    };
    for (const auto& c : cases) {
        // Hidden on each pass, so its visibility reflects only this pass's address.
        Form4->hide();
        mp().calls.clear();
        openViewing();
        session->clearPaidItem();
        wb().complete(QStringLiteral("http://127.0.0.1:1/login.aspx?") +
                      QString::fromLatin1(c.query));
        EXPECT_TRUE(session->startDue()) << c.query;
        EXPECT_FALSE(session->paidItem()) << c.query;
        // Each login address stops the player once, makes a start due and clears the paid item.
        EXPECT_EQ(mp().calls, QStringList{"stop"}) << c.query;
        EXPECT_EQ(session->userNo(), c.user) << c.query;
        EXPECT_EQ(fselect->SpeedButton1->text(), QStringLiteral("包月"));
        EXPECT_EQ(fselect->SpeedButton2->text(), QStringLiteral("管理"));
        EXPECT_EQ(fselect->suiForm1->caption(), c.greeting) << c.query;
        EXPECT_EQ(Form4->isVisible(), c.notice) << c.query;
    }
    // The last case has only an empty qxUserID, so name and VIP mark are emptied rather than kept.
    EXPECT_EQ(session->userName(), "");
    EXPECT_EQ(session->vipMark(), "");
}

TEST_F(PortalLinks, ALoginAddressKeepsAllUserFields)
{
    // The path is not login.aspx, yet the query's user fields alone make it a login address; isVip
    // 0 still shows Form4.
    wb().complete(QStringLiteral("http://127.0.0.1:1/l?qxUserID=42&qxUserName=li&isVip=0"
                                 "&qxPlovUserID=5&qxTransactionID=77"));
    EXPECT_EQ(session->userNo(), "42");
    EXPECT_EQ(session->userName(), "li");
    EXPECT_EQ(session->vipMark(), "0");
    EXPECT_EQ(session->plovUserNo(), "5");
    EXPECT_EQ(session->transactionNo(), "77");
    EXPECT_TRUE(Form4->isVisible());
}

TEST_F(PortalLinks, AnAddressOfTwoKindsIsHandledAsBothInterfaceFirst)
{
    mp().setPlayState(MediaPlayer::Playing);
    // The interface part is handled first (service 3, paid item), then the login part (user 9, the
    // stop).
    wb().complete(
        QStringLiteral("http://127.0.0.1:1/zelmorainterface.aspx?service_id=3&qxUserID=9"));
    EXPECT_EQ(session->serviceNo(), "3");
    EXPECT_TRUE(session->paidItem());
    EXPECT_EQ(session->userNo(), "9");
    EXPECT_EQ(mp().calls, QStringList{"stop"});
}

} // namespace
