// The playback commands of the player window over a scripted media control: the play, pause,
// stop and mute buttons, the open-file command and the status label.
#include "player_windows_fixture.h"
#include "skin/image_button.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

namespace {

// Fixture that builds the windows and then empties what mp() and wb1() recorded, and the dialog
// boxes, so each test sees only the effects of its own clicks.
class Playback : public PlayerWindows
{
protected:
    void SetUp() override
    {
        PlayerWindows::SetUp();
        create();
        // what the start sequence did is not under test here
        mp().calls.clear();
        wb1().navigations.clear();
        wb1().calls.clear();
        dialogs->boxes.clear();
    }

    // Confirms name in the open dialog through the open-file command, then forgets the calls.
    void confirmInDialog(const QString& name)
    {
        // Giving fileAnswers one name makes the next open dialog confirm it; the calls that
        // loading makes are then cleared, and the name stays as the dialog's last confirmed name.
        dialogs->fileAnswers = {name};
        named<QAction>(fplay, "N9")->trigger();
        mp().calls.clear();
        wb1().navigations.clear();
    }

    // The button of the pair that the user sees: the upper one when it is visible.
    bool showsPlay() const { return named<ImageButton>(fplay, "play")->isVisibleTo(fplay); }
    bool showsSound() const { return named<ImageButton>(fplay, "sound")->isVisibleTo(fplay); }
};

// The page would go to the browser and the film would be refused by the open-file command, yet
// with nothing loaded the play button hands both straight to setURL, keeps the paid item and sends
// the browser nowhere.
TEST_F(Playback, PlayWithNothingLoadedHandsTheChosenNameToTheControlWhateverItIs)
{
    for (const QString& name : {QStringLiteral("/m/page.html"), QStringLiteral("/m/film.rm")}) {
        session->programmeLinkFollowed();
        // close() puts the control back to nothing loaded, so each round starts from the same
        // state.
        mp().close();
        mp().calls.clear();
        dialogs->fileAnswers = {name};
        named<ImageButton>(fplay, "play")->click();
        EXPECT_EQ(mp().calls, QStringList{"setURL " + name});
        EXPECT_TRUE(session->paidItem());
        EXPECT_EQ(dialogFileName(), name);
        EXPECT_TRUE(showsPlay());
        EXPECT_TRUE(wb1().navigations.isEmpty());
    }
}

// After confirmInDialog the answer list is used up, so the dialog opened by play is cancelled; two
// initial names were recorded, one for each dialog.
TEST_F(Playback, PlayWithNothingLoadedAndTheDialogCancelledDoesNothing)
{
    confirmInDialog(QStringLiteral("/m/a.wmv"));
    mp().close();
    mp().calls.clear();
    named<ImageButton>(fplay, "play")->click();
    EXPECT_EQ(dialogs->fileDialogInitialNames.size(), 2u);
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_EQ(dialogFileName(), QStringLiteral("/m/a.wmv"));
}

// Hiding play first lets the test see the handler show it again.
TEST_F(Playback, PlayWhilePlayingPausesAndChangesThePlayHint)
{
    mp().setURL(QStringLiteral("mms://h/live"));
    mp().setPlayState(MediaPlayer::Playing);
    named<ImageButton>(fplay, "play")->hide();
    mp().calls.clear();
    named<ImageButton>(fplay, "play")->click();
    EXPECT_EQ(mp().calls, QStringList{"pause"});
    EXPECT_TRUE(showsPlay());
    EXPECT_EQ(named<ImageButton>(fplay, "play")->hint(), QStringLiteral("播放/打开媒体文件"));
    EXPECT_EQ(named<ImageButton>(fplay, "pause")->hint(), QStringLiteral("暂停"));
}

// One paused case: the name confirmed earlier, the control calls expected and whether playback
// resumes.
struct PausedCase
{
    const char* dialogName; // nullptr: never confirmed
    const char* calls;      // the control calls, joined by ","
    bool resumes;
};

void PrintTo(const PausedCase& c, std::ostream* os)
{
    *os << "dialog name " << (c.dialogName ? c.dialogName : "none");
}

class PlayWhilePaused : public Playback, public ::testing::WithParamInterface<PausedCase>
{
};

// The pause hint is set to "x" as a marker: it changes back only if the handler rewrote it on
// resuming.
TEST_P(PlayWhilePaused, WhateverIsLoadedResumesWhateverTheDialogsLastName)
{
    if (GetParam().dialogName)
        confirmInDialog(QString::fromUtf8(GetParam().dialogName));
    // a paused portal programme
    mp().setURL(QStringLiteral("mms://h/programme"));
    mp().setPlayState(MediaPlayer::Paused);
    named<ImageButton>(fplay, "pause")->setHint(QStringLiteral("x"));
    mp().calls.clear();

    named<ImageButton>(fplay, "play")->click();
    const QString want = QString::fromUtf8(GetParam().calls);
    EXPECT_EQ(mp().calls, want.isEmpty() ? QStringList() : want.split(','));
    EXPECT_EQ(showsPlay(), !GetParam().resumes);
    EXPECT_TRUE(named<ImageButton>(fplay, "pause")->isVisibleTo(fplay));
    EXPECT_EQ(named<ImageButton>(fplay, "pause")->hint(),
              GetParam().resumes ? QStringLiteral("暂停") : "x");
    EXPECT_TRUE(wb1().navigations.isEmpty());
}

// Every case resumes, even names that the open-file command would refuse or does not know, because
// resuming does not look at the dialog's last name.
INSTANTIATE_TEST_SUITE_P(Names, PlayWhilePaused,
                         ::testing::Values(PausedCase{nullptr, "play", true},
                                           PausedCase{"/m/a.wmv", "play", true},
                                           PausedCase{"/m/page.html", "play", true},
                                           PausedCase{"/m/film.rmvb", "play", true},
                                           PausedCase{"/m/song.mp3", "play", true}));

TEST_F(Playback, PlayInAnyOtherStateDoesNothing)
{
    mp().setURL(QStringLiteral("/m/a.wmv"));
    mp().calls.clear();
    // None of these states is playing or paused, so the handler neither calls the control nor
    // opens a dialog.
    for (int state : {int(MediaPlayer::Stopped), 6, 9}) {
        mp().setPlayState(state);
        named<ImageButton>(fplay, "play")->click();
    }
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_TRUE(dialogs->fileDialogInitialNames.empty());
}

// Pausing sets the play button's hint to the short play text, not to the open-media text set when
// pausing through the play button.
TEST_F(Playback, PauseAlwaysPausesAndShowsPlay)
{
    named<ImageButton>(fplay, "play")->hide();
    named<ImageButton>(fplay, "pause")->click();
    EXPECT_EQ(mp().calls, QStringList{"pause"});
    EXPECT_TRUE(showsPlay());
    EXPECT_EQ(named<ImageButton>(fplay, "play")->hint(), QStringLiteral("播放"));
}

// The knob and the bar are moved to 120 and 119 first, so their return to 1 shows the rewind; stop
// and close come in that order even with nothing loaded.
TEST_F(Playback, StopWithNothingLoadedStillStopsClosesAndRewindsTheKnob)
{
    named<ImageButton>(fplay, "play")->hide();
    named<ImageButton>(fplay, "playMovie")->move(120, named<ImageButton>(fplay, "playMovie")->y());
    named<ClickPanel>(fplay, "hasplay")->resize(119, named<ClickPanel>(fplay, "hasplay")->height());
    named<ImageButton>(fplay, "suiImageButton1")->click();
    EXPECT_EQ(mp().calls, (QStringList{"stop", "close"}));
    EXPECT_TRUE(showsPlay());
    EXPECT_EQ(named<ImageButton>(fplay, "playMovie")->x(), 1);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasplay")->width(), 1);
}

// A call listed in mp().failing fails; the handler ends at the error box, so close is never
// reached and the play button stays hidden as it was before.
TEST_F(Playback, AFailingStopEndsTheHandlerInTheErrorBox)
{
    mp().failing = QStringList{"stop"};
    named<ImageButton>(fplay, "play")->hide();
    named<ImageButton>(fplay, "suiImageButton1")->click();
    EXPECT_FALSE(mp().calls.contains(QStringLiteral("close")));
    EXPECT_FALSE(showsPlay());
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
}

// Neither button reaches the control, a dialog box or a file dialog.
TEST_F(Playback, PreviousAndNextDoNothing)
{
    named<ImageButton>(fplay, "suiImageButton2")->click();
    named<ImageButton>(fplay, "suiImageButton3")->click();
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_TRUE(dialogs->fileDialogInitialNames.empty());
}

// One case for the open-file command: the confirmed name, the expected calls with NAME standing
// for the name, and whether the browser is sent to it.
struct OpenCase
{
    const char* name;
    const char* calls; // joined by ","
    bool shownInBrowser;
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenFile : public Playback, public ::testing::WithParamInterface<OpenCase>
{
};

// A programme plays and is marked paid beforehand, so stopping it and clearing the paid item can
// both be seen.
TEST_P(OpenFile, TheTypeDecidesWhatHappensAndThePaidItemIsCleared)
{
    mp().setURL(QStringLiteral("mms://h/programme"));
    mp().setPlayState(MediaPlayer::Playing);
    mp().calls.clear();
    session->programmeLinkFollowed();
    const QString name = QString::fromUtf8(GetParam().name);
    dialogs->fileAnswers = {name};

    named<QAction>(fplay, "N9")->trigger();
    EXPECT_FALSE(session->paidItem());
    // SkipEmptyParts turns an empty calls text into an empty list, as the mp4 case needs.
    QStringList want = QString::fromUtf8(GetParam().calls).split(',', Qt::SkipEmptyParts);
    want.replaceInStrings(QStringLiteral("NAME"), name);
    EXPECT_EQ(mp().calls, want);
    EXPECT_EQ(wb1().navigations, GetParam().shownInBrowser ? QStringList{name} : QStringList());
    EXPECT_EQ(dialogFileName(), name);
}

// These follow the media type codes: "00" (the upper-case WMV too) goes to setURL, "01" only stops
// and closes, "02" stops, closes and is shown in the browser, and mp4, which has no code, calls
// nothing.
INSTANTIATE_TEST_SUITE_P(Types, OpenFile,
                         ::testing::Values(OpenCase{"/m/clip.WMV", "setURL NAME", false},
                                           OpenCase{"/m/film.rm", "stop,close", false},
                                           OpenCase{"/m/page.htm", "stop,close", true},
                                           OpenCase{"/m/anim.swf", "stop,close", true},
                                           OpenCase{"/m/clip.mp4", "", false}));

// Cancelling keeps the paid item and the earlier name, and the dialog opens on that name.
TEST_F(Playback, OpenFileCancelledChangesNothing)
{
    confirmInDialog(QStringLiteral("/m/a.wmv"));
    session->programmeLinkFollowed();
    named<QAction>(fplay, "N9")->trigger();
    EXPECT_TRUE(session->paidItem());
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_EQ(dialogFileName(), QStringLiteral("/m/a.wmv"));
    // the dialog starts from the name last confirmed
    EXPECT_EQ(dialogs->fileDialogInitialNames.back(), QStringLiteral("/m/a.wmv"));
}

// The failing Navigate call comes last: the stop, the close and the cleared paid item stay in
// place, and a single box reports the failure.
TEST_F(Playback, OpenFileWithAFailingBrowserKeepsWhatWasDone)
{
    wb1().failing = QStringList{"Navigate"};
    session->programmeLinkFollowed();
    dialogs->fileAnswers = {QStringLiteral("/m/page.html")};
    named<QAction>(fplay, "N9")->trigger();
    EXPECT_FALSE(session->paidItem());
    EXPECT_EQ(mp().calls, (QStringList{"stop", "close"}));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
}

// The two buttons swap visibility on each click, and only setMute is called, so the volume is not
// touched.
TEST_F(Playback, MutePairMutesThenUnmutesAndLeavesTheVolume)
{
    ASSERT_TRUE(showsSound());
    named<ImageButton>(fplay, "sound")->click();
    EXPECT_TRUE(mp().mute());
    EXPECT_FALSE(showsSound());
    EXPECT_TRUE(named<ImageButton>(fplay, "nosound")->isVisibleTo(fplay));
    named<ImageButton>(fplay, "nosound")->click();
    EXPECT_FALSE(mp().mute());
    EXPECT_TRUE(showsSound());
    EXPECT_FALSE(named<ImageButton>(fplay, "nosound")->isVisibleTo(fplay));
    EXPECT_EQ(mp().calls, (QStringList{"setMute 1", "setMute 0"}));
}

// The label shows the waiting text until a tick of Timer1 copies the status; 2500 ms leaves room
// for at least one tick, and calling Timer1Timer directly shows an empty status right away.
TEST_F(Playback, StatusLabelWaitsThenFollowsTheControl)
{
    EXPECT_EQ(named<QLabel>(fplay, "msg")->text(), QStringLiteral("等待"));
    mp().setStatus(QStringLiteral("正在播放"));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return named<QLabel>(fplay, "msg")->text() == QStringLiteral("正在播放"); },
        2500));
    mp().setStatus(QString());
    fplay->Timer1Timer();
    EXPECT_EQ(named<QLabel>(fplay, "msg")->text(), QString());
}

// A failing status read raises a box on a tick but leaves the label as it was and keeps Timer1
// running, so the next tick after the failure is cleared shows the new status.
TEST_F(Playback, AFailingStatusReadShowsTheErrorBoxAndTheTimerGoesOn)
{
    mp().failing = QStringList{"status"};
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs->boxes.empty(); }, 2500));
    EXPECT_EQ(named<QLabel>(fplay, "msg")->text(), QStringLiteral("等待"));
    EXPECT_TRUE(named<QTimer>(fplay, "Timer1")->isActive());
    mp().failing.clear();
    mp().setStatus(QStringLiteral("已停止"));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return named<QLabel>(fplay, "msg")->text() == QStringLiteral("已停止"); }, 2500));
}

} // namespace
