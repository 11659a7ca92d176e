/*
 * Checks the main player window after creation: where each skinned component sits and what it
 * shows, which overlapping component is on top, how the bottom bar stretches on resize, the
 * window's shape, flags, timers and context menu, and what a click does on the bare form versus on
 * a component. The fixture builds the windows once per test through the base fixture and create(),
 * and component() turns a design name into the widget to check. The session and windows are read
 * straight through fplay and session, so each test sees the state that creation left behind.
 */
#include "player_windows_fixture.h"
#include "service_pages.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"
#include "skin/skin_popup_menu.h"
#include "skin/skinned_frame.h"

#include "test_service.h"
#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Every test starts with the windows already built, because SetUp calls create() right after the
// base fixture's own setup.
class PlayerWindow : public PlayerWindows
{
protected:
    void SetUp() override
    {
        PlayerWindows::SetUp();
        // Tests that need a service or a settings file call create again with their own controls
        // and path, as the form-click test does.
        create();
    }

    // "mp" and "wb1" are the media and ads controls' widgets, taken from the fixture rather than
    // by object name; any other name is searched among fplay's descendants and yields null when no
    // child has it.
    QWidget* component(const char* name)
    {
        if (QString::fromLatin1(name) == QLatin1String("mp"))
            return playerControl().widget();
        if (QString::fromLatin1(name) == QLatin1String("wb1"))
            return adsBrowser().widget();
        return fplay->findChild<QWidget*>(QString::fromLatin1(name));
    }
};

struct Place
{
    const char* name;
    // Relative to the parent widget, not to the window; so "hasplay" at x 1 lies inside
    // "playtract".
    QRect inParent;
    const char* hint;
};

// The design places, each within its parent, at the window's design size. Docking goes top,
// bottom, left, right, then the rest, so the status row runs under both side strips.
const Place designPlaces[] = {
    {"Panel1", {0, 26, 439, 296}, ""},
    {"Panel5", {0, 0, 7, 272}, ""},
    {"Image1", {0, 0, 7, 47}, ""},
    {"Panel3", {432, 0, 7, 272}, ""},
    {"Image2", {0, 0, 7, 49}, ""},
    {"Panel6", {0, 272, 439, 24}, ""},
    {"Image6", {0, 0, 14, 24}, ""},
    {"Image7", {426, 0, 13, 24}, ""},
    {"msg", {4, 8, 405, 13}, ""},
    {"Panel7", {7, 0, 425, 272}, ""},
    {"thread_top", {0, 0, 425, 1}, ""},
    {"thread_button", {0, 271, 425, 1}, ""},
    {"thread_left", {0, 1, 1, 270}, ""},
    {"thread_right", {424, 1, 1, 270}, ""},
    {"mp", {1, 1, 423, 270}, ""},
    {"ads", {1, 1, 423, 270}, ""},
    {"wb1", {1, 1, 421, 268}, ""},
    {"Panel2", {0, 322, 439, 41}, ""},
    {"Panel8", {0, 0, 439, 41}, ""},
    {"Image9", {0, 0, 143, 41}, ""},
    {"play", {16, 5, 37, 34}, "播放"},
    {"pause", {17, 5, 34, 34}, "暂停"},
    {"suiImageButton1", {59, 10, 27, 25}, "停止"},
    {"suiImageButton2", {87, 10, 26, 25}, "上一个"},
    {"suiImageButton3", {115, 10, 27, 25}, "下一个"},
    {"playtract", {143, 0, 179, 41}, "播放进度条"},
    {"hasplay", {1, 24, 2, 3}, ""},
    {"playMovie", {1, 17, 18, 18}, "播放进度条"},
    {"suiImagePanel4", {322, 0, 117, 41}, ""},
    {"nosound", {5, 16, 24, 21}, "声音"},
    {"sound", {5, 16, 24, 21}, "静音"},
    {"soundBar", {37, 25, 68, 3}, "音量调整"},
    {"hasSound", {37, 25, 3, 3}, ""},
    {"soundbutton", {37, 16, 17, 18}, "音量调整"},
};

TEST_F(PlayerWindow, ComponentsStandAtTheirDesignPlacesWithTheirHints)
{
    // The design size adds up from the rows: Panel1 starts at y 26 with height 296 and Panel2
    // starts at 322 with height 41, giving 322 + 41 = 363.
    EXPECT_EQ(fplay->geometry(), QRect(170, 160, 439, 363));
    for (const Place& p : designPlaces) {
        QWidget* w = component(p.name);
        // ASSERT rather than EXPECT, because the next lines would dereference a missing widget.
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.inParent) << p.name;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(p.hint)) << p.name;
        EXPECT_TRUE(w->isVisible()) << p.name;
    }
    // These four are expected to exist but stay hidden; they are not in the table above.
    for (const char* hidden : {"controle1", "controle2", "controle3", "controle4"})
        EXPECT_FALSE(component(hidden)->isVisible()) << hidden;
}

TEST_F(PlayerWindow, TheLaterComponentOfAPairLiesOnTop)
{
    // childAt gives the topmost child under the point. play (x 16 to 53) and pause (x 17 to 51)
    // overlap at (30, 20), as do sound and nosound, which share one rectangle; the later one of
    // each pair must win.
    EXPECT_EQ(named(fplay, "Panel8")->childAt(QPoint(30, 20)), named<ImageButton>(fplay, "play"));
    EXPECT_EQ(named<ImagePanel>(fplay, "suiImagePanel4")->childAt(QPoint(15, 25)),
              named<ImageButton>(fplay, "sound"));
    EXPECT_EQ(named(fplay, "Panel7")->childAt(QPoint(200, 130)), adsBrowser().widget());
}

TEST_F(PlayerWindow, TheTrackStartsAt143AndOnlyItGrowsWithTheWindow)
{
    // mapTo is needed because each panel's own geometry is relative to Panel8, not to the window.
    auto leftInWindow = [this](QWidget* w) { return w->mapTo(fplay, QPoint(0, 0)).x(); };
    EXPECT_EQ(leftInWindow(named<ImagePanel>(fplay, "playtract")), 143);
    EXPECT_EQ(named<ImagePanel>(fplay, "playtract")->width(), 179);
    EXPECT_EQ(leftInWindow(named<ImagePanel>(fplay, "suiImagePanel4")), 322);
    EXPECT_EQ(named<ImagePanel>(fplay, "suiImagePanel4")->width(), 117);

    // Widening by 100 pixels must go only to the track: 179 + 100 = 279, the volume panel shifts
    // from 322 to 422 and keeps 117, and 143 + 279 + 117 = 539.
    fplay->resize(539, 363);
    // Lets the pending resize and layout events run before anything is measured.
    settle();
    EXPECT_EQ(leftInWindow(named<ImagePanel>(fplay, "playtract")), 143);
    EXPECT_EQ(named<ImagePanel>(fplay, "playtract")->width(), 279);
    EXPECT_EQ(leftInWindow(named<ImagePanel>(fplay, "suiImagePanel4")), 422);
    EXPECT_EQ(named<ImagePanel>(fplay, "suiImagePanel4")->width(), 117);
    EXPECT_EQ(named<ImagePanel>(fplay, "Image9")->width(), 143);
    EXPECT_EQ(named(fplay, "Panel2")->height(), 41);
}

TEST_F(PlayerWindow, KnobsStartAtTheirDesignPlaces)
{
    EXPECT_EQ(named<ImageButton>(fplay, "playMovie")->x(), 1);
    // The played part and the volume fill start at their design widths of 2 and 3, before any
    // progress or volume change.
    EXPECT_EQ(named<ClickPanel>(fplay, "hasplay")->width(), 2);
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 37);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), 3);
}

TEST_F(PlayerWindow, CreationSetsTheFlagsTheShapeAndTheStatusText)
{
    EXPECT_FALSE(fplay->dragging);
    EXPECT_TRUE(session->startDue());
    EXPECT_FALSE(session->paidItem());
    EXPECT_EQ(session->playedSecs(), 0);
    EXPECT_TRUE(session->userNo().empty());
    // The showing that follows creation found no service (the fixture's), so its offline path
    // took back paramsLoaded and set the local home page; that FormCreate set paramsLoaded 1
    // shows in the first showing, which did not start with the reduced window.
    EXPECT_FALSE(fplay->paramsLoaded);
    // With no service, the home page falls back to the ads browser's local path plus
    // message1.html.
    EXPECT_EQ(session->parameters().indexPage, adsBrowser().Path().toStdString() + "message1.html");
    EXPECT_EQ(fplay->width(), 439);
    EXPECT_TRUE(named(fplay, "ads")->isVisibleTo(fplay));
    EXPECT_EQ(named<QLabel>(fplay, "msg")->text(), QStringLiteral("等待"));
    // Round corners of 10 x 10: the corner pixels are cut off, the edges' middles are not.
    const QRegion shape = fplay->mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(438, 362)));
    EXPECT_TRUE(shape.contains(QPoint(0, 180)));
    EXPECT_TRUE(shape.contains(QPoint(220, 0)));
    EXPECT_TRUE(fplay->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(fplay->minimumSize(), QSize(125, 50));
    EXPECT_TRUE(fplay->isVisible());
}

TEST_F(PlayerWindow, TimersTickEverySecondFromCreation)
{
    // Both timers must already run at a one-second interval, with nothing started by the test.
    for (QTimer* t : {named<QTimer>(fplay, "Timer1"), named<QTimer>(fplay, "Timer2")}) {
        EXPECT_TRUE(t->isActive());
        EXPECT_EQ(t->interval(), 1000);
    }
}

TEST_F(PlayerWindow, ContextMenuHoldsItsItemsInOrder)
{
    // "-" stands for a separator row; three of the eleven entries are separators.
    const char* expected[] = {"打开文件", "-",      "最小化",   "最大化/复原", "全屏", "总是最前",
                              "-",        "关于QX", "在线升级", "-",           "关闭"};
    const QList<QAction*> items = named<SkinPopupMenu>(fplay, "Pmenu")->actions();
    ASSERT_EQ(items.size(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[i])) << i;
        // Separators are expected to carry the text "-" too, so one string list checks both text
        // and kind.
        EXPECT_EQ(items[i]->isSeparator(), QString::fromUtf8(expected[i]) == "-") << i;
    }
    EXPECT_EQ(items[0], named<QAction>(fplay, "N9"));
    EXPECT_EQ(items[5], named<QAction>(fplay, "N4"));
    EXPECT_EQ(items[8], named<QAction>(fplay, "N11"));
    EXPECT_EQ(items[10], named<QAction>(fplay, "N6"));
    EXPECT_TRUE(named<QAction>(fplay, "N4")->isCheckable());
    EXPECT_FALSE(named<QAction>(fplay, "N4")->isChecked());
}

TEST_F(PlayerWindow, MenuItemsAndSeparatorsHaveTheSkinsHeights)
{
    // Polishing and sizing the menu first makes actionGeometry report the skin's row heights
    // without showing the menu.
    named<SkinPopupMenu>(fplay, "Pmenu")->ensurePolished();
    named<SkinPopupMenu>(fplay, "Pmenu")->adjustSize();
    EXPECT_EQ(
        named<SkinPopupMenu>(fplay, "Pmenu")->actionGeometry(named<QAction>(fplay, "N9")).height(),
        21);
    EXPECT_EQ(
        named<SkinPopupMenu>(fplay, "Pmenu")->actionGeometry(named<QAction>(fplay, "N8")).height(),
        5);
}

TEST_F(PlayerWindow, AClickOnTheBareFormResetsTheCountersAndNothingElse)
{
    // A start against a service, then a paid viewing whose start report returned.
    TestService service;
    // The service answers the start report with flow F1 and user U1, which the click must keep.
    ServiceConfig config = ServiceConfig::defaults(service.url(""));
    config.setParameter("indexURL", "http://portal/");
    config.setParameter("playTime", "3600");
    config.startAnswer = "FlowID=F1;UserID=U1;ServerTime=1765800000";
    registerServicePages(service, config);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The second create reads this address, so the start report below goes to the local test
    // service.
    deployment.webServer = service.hostPort();
    create(fakeControls(), dir.filePath("setup.ini").toStdString());
    session->logIn("", "", "", "", "T1");
    session->selectPaidItem("S1", "", "", "");
    ASSERT_TRUE(session->sendStartReport());
    // 1234 counted seconds make the reset to 0 visible.
    for (int i = 0; i < 1234; ++i)
        session->countPaidSecond();
    ASSERT_FALSE(session->startDue());
    // Flags and shape are set to the opposite of what a click should leave, and the mask is saved,
    // so every change and every non-change shows.
    fplay->dragging = true;
    fplay->paramsLoaded = false;
    const QRegion shape = fplay->mask();
    // Cleared so any player call caused by the click shows up.
    mp().calls.clear();

    // (2, 2) lies in the top 26 pixels, which no panel covers (Panel1 starts at y 26), so the form
    // itself gets the click.
    QTest::mouseClick(fplay, Qt::LeftButton, {}, QPoint(2, 2));

    EXPECT_FALSE(fplay->dragging);
    EXPECT_TRUE(fplay->paramsLoaded);
    EXPECT_TRUE(session->startDue());
    EXPECT_FALSE(session->paidItem());
    EXPECT_EQ(session->playedSecs(), 0);
    // The click resets only the counters and the paid item: user, flow, home page, service,
    // transaction and play limit stay as the start left them.
    EXPECT_EQ(session->userNo(), "U1");
    EXPECT_EQ(session->flowNo(), "F1");
    EXPECT_EQ(session->parameters().indexPage, "http://portal/");
    EXPECT_EQ(session->serviceNo(), "S1");
    EXPECT_EQ(session->transactionNo(), "T1");
    EXPECT_EQ(session->parameters().playLimit, "3600");
    EXPECT_EQ(fplay->mask(), shape);
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PlayerWindow, AClickOnAComponentIsNotAClickOnTheForm)
{
    // Makes the paid item set, so a click that reached the form would show by clearing it.
    session->programmeLinkFollowed();
    for (int i = 0; i < 77; ++i)
        session->countPaidSecond();
    // Each of these covers part of the form; a click on any of them must leave the 77 counted
    // seconds and the paid item untouched.
    for (QWidget* w :
         {named(fplay, "Panel7"), named(fplay, "Panel8"),
          static_cast<QWidget*>(named<ImagePanel>(fplay, "playtract")), playerControl().widget(),
          static_cast<QWidget*>(named<SkinnedFrame>(fplay, "suiForm1"))}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(session->playedSecs(), 77) << w->objectName().toStdString();
        EXPECT_TRUE(session->paidItem()) << w->objectName().toStdString();
    }
}

} // namespace
