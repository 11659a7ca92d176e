/*
 * Drives the player, advertisement and portal windows with synthetic mouse presses, then checks
 * when a right press opens the context menu and what each menu choice does. The fixture builds the
 * windows and plants press-counting widgets inside the video, advertisement and portal-page
 * controls. It also parks the cursor at a known point and clears the recorded player calls. The
 * fixture's dialogs record each menu shown and where it appeared, and act on the item whose label
 * menuChoice holds.
 */
#include "gui/application.h"
#include "player_windows_fixture.h"
#include "skin/skin_popup_menu.h"

#include <QAction>
#include <QCursor>
#include <QMouseEvent>
#include <QWindow>

namespace {

// A widget inside a control that takes the presses, as the controls' inner widgets do; it counts
// the presses it receives.
class Inner : public QWidget
{
public:
    // The widget is parented to the control's widget and shown at 100 by 100 from its corner, so a
    // press at (10, 10) lands on it rather than on the control.
    explicit Inner(QWidget* control) : QWidget(control)
    {
        setGeometry(0, 0, 100, 100);
        show();
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        // Accepting the press keeps it from going on to the control beneath.
        event->accept();
    }
};

class ContextMenu : public PlayerWindows
{
protected:
    void SetUp() override
    {
        PlayerWindows::SetUp();
        open();
    }

    // The windows over the session's start, with inner widgets in the controls.
    void open()
    {
        create();
        video = new Inner(playerControl().widget());
        advertisement = new Inner(adsBrowser().widget());
        portalPage = new Inner(fselect->wb->widget());
        settle();
        // The menu opens at the cursor, not at the press, so the tests compare lastMenuPos with
        // this point.
        QCursor::setPos(333, 444);
        settle();
        // Cleared last so that calls made while the windows start do not count against the tests'
        // expectations.
        mp().calls.clear();
    }

    QPoint docked() const
    {
        // This is where a left press is expected to put the portal: two pixels past the player's
        // right frame edge, level with its top.
        return {fplay->frameGeometry().right() + 2, fplay->frameGeometry().top()};
    }

    Inner* video = nullptr;
    Inner* advertisement = nullptr;
    Inner* portalPage = nullptr;
};

TEST_F(ContextMenu, ARightPressOverTheVideoOrTheAdvertisementOpensTheMenuInsteadOfThePress)
{
    for (Inner* target : {video, advertisement}) {
        // The ads panel is hidden for the video's turn and shown again at the end of every turn.
        if (target == video)
            named(fplay, "ads")->hide();
        dialogs->menusShown = 0;
        QTest::mousePress(target, Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_EQ(dialogs->menusShown, 1);
        EXPECT_EQ(dialogs->lastMenuPos, QPoint(333, 444));
        // Zero presses means the right press went to the menu and never reached the widget.
        EXPECT_EQ(target->presses, 0);
        QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(10, 10));
        named(fplay, "ads")->show();
    }
}

TEST_F(ContextMenu, APressOnTheControlsOwnWidgetIsNotOverTheVideo)
{
    QTest::mousePress(playerControl().widget(), Qt::RightButton, {}, QPoint(200, 200));
    // Neither the control's own widget nor Panel8 counts as over the video, so no menu opens and a
    // left press there leaves the portal hidden.
    QTest::mousePress(named(fplay, "Panel8"), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialogs->menusShown, 0);
    QTest::mousePress(playerControl().widget(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_TRUE(fselect->isHidden());
}

TEST_F(ContextMenu, LeftPressesOverTheVideoShowAndHideThePortalAtItsDock)
{
    // The portal is moved away first, so the later position check proves that the press docked it.
    fselect->move(5, 5);
    ASSERT_TRUE(fselect->isHidden());
    QTest::mouseClick(advertisement, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(fselect->isVisible());
    EXPECT_EQ(fselect->pos(), docked());
    // Unlike a right press, a left press still reaches the widget, and a second one over the video
    // hides the portal again.
    EXPECT_EQ(advertisement->presses, 1);

    named(fplay, "ads")->hide();
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(fselect->isHidden());
    EXPECT_EQ(video->presses, 1);
    EXPECT_EQ(dialogs->menusShown, 0);
}

TEST_F(ContextMenu, ARightPressInThePortalsPageOpensTheMenuAndStillReachesThePage)
{
    fselect->show();
    settle();
    QTest::mousePress(portalPage, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(dialogs->menusShown, 1);
    EXPECT_EQ(dialogs->lastMenuPos, QPoint(333, 444));
    // In the portal's page a right press both opens the menu and is delivered to the page.
    EXPECT_EQ(portalPage->presses, 1);
    // a left press there is the page's alone
    QTest::mousePress(portalPage, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(fselect->isVisible());
    EXPECT_EQ(dialogs->menusShown, 1);
}

TEST_F(ContextMenu, FullScreenOnlyWhilePlaying)
{
    dialogs->menuChoice = QStringLiteral("全屏");
    for (int state : {int(MediaPlayer::Paused), int(MediaPlayer::Stopped)}) {
        mp().setPlayState(state);
        QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    }
    EXPECT_TRUE(mp().calls.isEmpty());
    mp().setPlayState(MediaPlayer::Playing);
    QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(mp().calls, QStringList{"setFullScreen 1"});
    // Three menus: one for each press, including the two whose full-screen choice did nothing.
    EXPECT_EQ(dialogs->menusShown, 3);
}

TEST_F(ContextMenu, AlwaysOnTopTogglesWithItsCheckMark)
{
    auto topMost = [this] { return fplay->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); };
    dialogs->menuChoice = QStringLiteral("总是最前");
    QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(topMost());
    EXPECT_TRUE(named<QAction>(fplay, "N4")->isChecked());
    QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(topMost());
    EXPECT_FALSE(named<QAction>(fplay, "N4")->isChecked());
    // the window stays where it was and the start sequence does not run again
    EXPECT_TRUE(fplay->isVisible());
    EXPECT_FALSE(mp().calls.contains(QStringLiteral("showVerb")));

    // after the exit question: mark set, window not top-most; the next toggle clears the mark
    fplay->N4Click();
    bool canClose = true;
    fplay->FormCloseQuery(canClose);
    ASSERT_FALSE(topMost());
    // With the mark set but the window not top-most, one toggle only clears the mark; the next one
    // sets both again.
    fplay->N4Click();
    EXPECT_FALSE(named<QAction>(fplay, "N4")->isChecked());
    EXPECT_FALSE(topMost());
    fplay->N4Click();
    EXPECT_TRUE(topMost());
}

TEST_F(ContextMenu, MinimiseAndMaximise)
{
    fselect->show();
    dialogs->menuChoice = QStringLiteral("最大化/复原");
    QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(fplay->isMaximized());
    fplay->N2Click();
    EXPECT_FALSE(fplay->isMaximized());
    dialogs->menuChoice = QStringLiteral("最小化");
    QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(fplay->isMinimized());
    // Minimising takes the portal window down with the player.
    EXPECT_TRUE(fselect->isMinimized());
}

TEST_F(ContextMenu, AboutOpensTheProductsHomePage)
{
    dialogs->menuChoice = QStringLiteral("关于QX");
    QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(opened, std::vector<std::string>{deployment.productHome});
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(ContextMenu, CloseEndsAtOnceWithoutStopOrPage)
{
    start.parameters.closePage = "http://127.0.0.1:1/bye.html";
    // The windows are rebuilt so that the close page just set is in the start parameters they use.
    open();
    mp().setPlayState(MediaPlayer::Playing);
    dialogs->menuChoice = QStringLiteral("关闭");
    QTest::mousePress(video, Qt::RightButton, {}, QPoint(10, 10));
    // Although the player is playing, closing sends it nothing, opens no page and shows no box.
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_TRUE(Application::instance()->terminated());
}

} // namespace
