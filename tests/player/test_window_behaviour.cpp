/*
 * Checks the player window's behaviour with fake controls and scripted dialogs: its rounded mask
 * after a resize, minimising and restoring together with the portal window, docking the portal
 * beside the player as it moves, and closing through the exit question. The fixture creates the
 * windows in SetUp; the exit tests change the start parameters and create them again. The Yes
 * answer ends the program through the application, so that outcome is checked only where the
 * process had not already ended.
 */
#include "gui/application.h"
#include "named_child.h"
#include "player_windows_fixture.h"
#include "shell.h"
#include "skin/image_button.h"
#include "skin/skinned_frame.h"

#include <QAction>
#include <QWindow>

namespace {

class WindowBehaviour : public PlayerWindows
{
protected:
    // The ended state is read before the windows are created, so a test can tell whether it ended
    // the program. The control's calls made by the creation are dropped, so each test sees only
    // its own.
    void SetUp() override
    {
        PlayerWindows::SetUp();
        terminatedBefore = Application::instance()->terminated();
        create();
        mp().calls.clear();
    }

    // Whether the program ended can only be told by a test that starts unterminated (each does
    // under ctest, which runs every test on its own).
    void expectTerminated(bool expected)
    {
        // Once the application has been terminated the flag stays set, so an earlier test would
        // make this check meaningless; it is then skipped.
        if (!terminatedBefore) {
            EXPECT_EQ(Application::instance()->terminated(), expected);
        }
    }

    // Both the native window's flags and the widget's flags must carry stay-on-top, so a change
    // that reaches only one of them does not count as top-most.
    bool topMost() const
    {
        return fplay->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) &&
               fplay->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }

    QPoint docked() const
    {
        // QRect::right() is left + width - 1, so +2 leaves a one-pixel gap: a player at x 100 that
        // is 500 wide docks the portal at 601.
        return {fplay->frameGeometry().right() + 2, fplay->frameGeometry().top()};
    }

    bool terminatedBefore = false;
};

TEST_F(WindowBehaviour, AResizeReshapesTheWindowAndShowsTheControl)
{
    // A resize reshapes the mask to the full 500 by 400 rectangle with rounded corners: the corner
    // pixel is outside and (5, 5) inside.
    fplay->resize(500, 400);
    settle();
    EXPECT_EQ(fplay->mask().boundingRect(), QRect(0, 0, 500, 400));
    EXPECT_FALSE(fplay->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(fplay->mask().contains(QPoint(5, 5)));
    // The media control is asked to show itself once, through "showVerb".
    EXPECT_EQ(mp().calls, QStringList{"showVerb"});
}

TEST_F(WindowBehaviour, TheFramesMinimiseButtonMinimisesTheWholeApplication)
{
    fselect->show();
    settle();
    // The minimise button of the skinned frame minimises the portal as well as the player, without
    // any message.
    QTest::mouseClick(named(named<SkinnedFrame>(fplay, "suiForm1"), "minimize"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(fplay->isMinimized());
    EXPECT_TRUE(fselect->isMinimized());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(WindowBehaviour, ThePlayerBroughtBackBringsTheMinimisedPortalWithIt)
{
    fselect->show();
    settle();
    // N1Click minimises both windows, as the frame's minimise button does.
    fplay->N1Click();
    settle();
    ASSERT_TRUE(fplay->isMinimized());
    ASSERT_TRUE(fselect->isMinimized());
    // Bringing the player back restores a portal that had been shown along with it.
    fplay->setWindowState(fplay->windowState() & ~Qt::WindowMinimized);
    settle();
    EXPECT_FALSE(fplay->isMinimized());
    EXPECT_FALSE(fselect->isMinimized());
    EXPECT_TRUE(fselect->isVisible());

    // a portal that was hidden stays hidden
    fselect->hide();
    // A portal that was hidden before minimising is not shown by the restore.
    fplay->N1Click();
    fplay->setWindowState(fplay->windowState() & ~Qt::WindowMinimized);
    settle();
    EXPECT_TRUE(fselect->isHidden());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(WindowBehaviour, MovingThePlayerDocksThePortalShownOrHidden)
{
    ASSERT_TRUE(fselect->isHidden());
    // The portal is docked to the player even while hidden.
    fplay->move(300, 200);
    settle();
    EXPECT_EQ(fselect->pos(), QPoint(740, 200));
    EXPECT_TRUE(fselect->isHidden());

    fselect->show();
    fselect->move(20, 20);
    const QSize size = fselect->size();
    fplay->resize(500, 363);
    fplay->move(100, 50);
    settle();
    EXPECT_EQ(fselect->pos(), docked());
    EXPECT_EQ(fselect->pos(), QPoint(601, 50));
    // Docking moves the portal but keeps its size.
    EXPECT_EQ(fselect->size(), size);
}

// One close case: the control's play state before closing, and whether a stop is expected before
// the question is asked.
struct CloseCase
{
    int playState;
    bool stopsFirst;
};

class ExitQuestion : public WindowBehaviour, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ExitQuestion, AnsweredNoLeavesTheWindowOpenStoppedAndNotTopMost)
{
    // A web close page is set so that not opening it after a No can be seen.
    start.parameters.closePage = "http://127.0.0.1:1/bye.html";
    create();
    // N4Click makes the window top-most and checks the N4 action; the question must remove
    // top-most so it is not hidden behind the window.
    fplay->N4Click();
    ASSERT_TRUE(topMost());
    mp().setPlayState(GetParam().playState);
    mp().calls.clear();

    // No answer is scripted, so the question is not answered Yes.
    QTest::mouseClick(named(named<SkinnedFrame>(fplay, "suiForm1"), "close"), Qt::LeftButton);
    settle();

    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("确认"));
    EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("你确认要退出系统吗？"));
    EXPECT_EQ(dialogs->boxes[0].buttons, Dialogs::Buttons::YesNo);
    EXPECT_EQ(dialogs->boxes[0].icon, Dialogs::Icon::None);
    // Only a playing or paused control is stopped before the question; a stopped one and another
    // state number get no call.
    EXPECT_EQ(mp().calls, GetParam().stopsFirst ? QStringList{"stop"} : QStringList{});
    EXPECT_TRUE(fplay->isVisible());
    EXPECT_FALSE(topMost());
    // The N4 action stays checked although top-most was removed for the question.
    EXPECT_TRUE(named<QAction>(fplay, "N4")->isChecked());
    EXPECT_TRUE(opened.empty());
    expectTerminated(false);
}

INSTANTIATE_TEST_SUITE_P(States, ExitQuestion,
                         ::testing::Values(CloseCase{MediaPlayer::Playing, true},
                                           CloseCase{MediaPlayer::Paused, true},
                                           CloseCase{MediaPlayer::Stopped, false},
                                           CloseCase{8, false}));

// One close-page case: the page set in the start parameters, and whether a confirmed exit opens
// it.
struct ClosePage
{
    const char* page;
    bool opens;
};

class ConfirmedExit : public WindowBehaviour, public ::testing::WithParamInterface<ClosePage>
{
};

TEST_P(ConfirmedExit, OpensOnlyAWebPageStopsAndEnds)
{
    start.parameters.closePage = GetParam().page;
    create();
    mp().calls.clear();
    dialogs->boxAnswers = {Dialogs::Result::Yes};
    bool canClose = true;
    // Even after Yes the query refuses the close: the program ends through the application
    // instead, after stopping the control.
    fplay->FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(mp().calls, QStringList{"stop"});
    const std::vector<std::string> want =
        GetParam().opens ? std::vector<std::string>{GetParam().page} : std::vector<std::string>{};
    EXPECT_EQ(opened, want);
    expectTerminated(true);
}

INSTANTIATE_TEST_SUITE_P(Pages, ConfirmedExit,
                         ::testing::Values(ClosePage{"http://127.0.0.1:1/bye.html", true},
                                           ClosePage{"HTTPS://example.invalid/", true},
                                           ClosePage{"", false}, ClosePage{"/usr/bin/xterm", false},
                                           ClosePage{"file:///etc/passwd", false},
                                           ClosePage{"ftp://host/x", false}));

TEST_F(WindowBehaviour, AFailingStopBeforeTheQuestionAsksNothing)
{
    mp().setPlayState(MediaPlayer::Playing);
    // A playing control is stopped before the question; that stop fails here.
    mp().failing << "stop";
    fplay->close();
    settle();
    // The one box is the error, under the program's caption, not the question, and the window
    // stays open.
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
    EXPECT_TRUE(fplay->isVisible());
    expectTerminated(false);
}

TEST_F(WindowBehaviour, AFailingStopAfterYesDoesNotEndTheProgram)
{
    // The control is not playing, so the stop comes only after Yes and its failure is the second
    // box.
    mp().failing << "stop";
    dialogs->boxAnswers = {Dialogs::Result::Yes};
    fplay->close();
    settle();
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_EQ(dialogs->boxes[1].caption, QStringLiteral("Zelmora"));
    EXPECT_TRUE(fplay->isVisible());
    expectTerminated(false);
}

} // namespace
