// How the player's windows meet: each window built alone, against the links the flow offers it,
// and the flow with some of the windows missing.
#include "codepage.h"
#include "player_links.h"
#include "player_windows_fixture.h"
#include "service_pages.h"

#include <QRect>
#include <QToolButton>

namespace {

// Links that record what the player window asks of the other windows.
class RecordingLinks : public PlayerLinks
{
public:
    void serveMessageHook() override { calls << "serveMessageHook"; }
    void dockPortal() override { calls << "dockPortal"; }
    void playerMoved(const QRect&) override { calls << "playerMoved"; }
    void togglePortal(const QRect&) override { calls << "togglePortal"; }
    bool portalBrowserHolds(const QWidget*) const override { return false; }
    void playerRestored() override { calls << "playerRestored"; }
    void hidePortal() override { calls << "hidePortal"; }
    void sendPortalHome() override { calls << "sendPortalHome"; }
    void showInPortal(const std::string& address) override
    {
        calls << "showInPortal " + QString::fromStdString(address);
    }

    QStringList calls;
};

class PlayerFlowTest : public PlayerWindows
{
protected:
    void SetUp() override
    {
        PlayerWindows::SetUp();
        session = std::make_unique<PlayerSession>(deployment, AppPath() + "setup.ini",
                                                  requestLimits, start);
    }
};

TEST_F(PlayerFlowTest, APlayerWindowBuiltAloneServesTheHookAndDocksOnlyAtCreation)
{
    RecordingLinks links;
    Tfplay window(*session, fakeControls(), links);
    // The window has its place before it shows; the move arrives with the showing.
    EXPECT_EQ(links.calls, (QStringList{"serveMessageHook", "dockPortal"}));
    window.show();
    settle();
    // The offline start touches no other window.
    EXPECT_EQ(links.calls, (QStringList{"serveMessageHook", "dockPortal", "playerMoved"}));

    links.calls.clear();
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(links.calls, QStringList{"serveMessageHook"});
}

TEST_F(PlayerFlowTest, APortalBuiltAloneHandlesALoginAddressAndAProgrammeLink)
{
    PlayerFlow alone(*session);
    Tfselect window(*session, fakeControls(), alone);
    alone.wire(&window, nullptr, nullptr);
    auto& browser = static_cast<FakeBrowser&>(*window.wb);

    browser.complete(QStringLiteral("http://127.0.0.1:1/l?qxUserID=42&qxUserName=li&isVip=0"
                                    "&qxPlovUserID=5&qxTransactionID=77"));
    EXPECT_EQ(session->userNo(), "42");
    EXPECT_EQ(window.SpeedButton1->text(), QStringLiteral("包月"));

    session->clearPaidItem();
    browser.complete(QStringLiteral("http://127.0.0.1:1/zelmora/index.html#") +
                     QString::fromStdString(programmeLink("mms://media.example/film.wmv",
                                                          deployment.portalKey)));
    EXPECT_TRUE(browser.calls.contains(QStringLiteral("Refresh")));
    // Nothing plays it, so nothing counts it as paid.
    EXPECT_FALSE(session->paidItem());
    // The portal coming back has no player to bring along.
    window.show();
    window.repaint();
}

TEST_F(PlayerFlowTest, ThePortalFollowsThePlayerOnlyOnceDocked)
{
    PlayerFlow flow(*session);
    Tfselect window(*session, fakeControls(), flow);
    flow.wire(&window, nullptr, nullptr);
    const QPoint before = window.pos();
    flow.playerMoved(QRect(300, 200, 439, 363));
    EXPECT_EQ(window.pos(), before);

    flow.dockPortal();
    flow.playerMoved(QRect(300, 200, 439, 363));
    EXPECT_EQ(window.pos(), QPoint(740, 200));
}

} // namespace
