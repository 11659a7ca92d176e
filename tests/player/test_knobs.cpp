/*
 * Drives the player window's progress and volume knobs with real cursor positions and synthetic
 * presses, moves and releases. It checks where the knobs land, the seek and volume calls sent to
 * the media player, and what is written to the settings file. The fixture puts the window at left
 * 170 with a 179-wide track and a 600.4 s stream, then clears the recorded calls so each test sees
 * only its own. The handlers read the cursor's screen column rather than the event's point, so
 * every move first sets the cursor. A single dragging flag on the window serves both knobs.
 */
#include "file_bytes.h"
#include "player_windows_fixture.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"

#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>

namespace {

// The player window at its design place (its left edge at 170 on the screen, so the track is
// 179 wide) over fake controls, with a settings file of its own.
class Knobs : public PlayerWindows
{
protected:
    void SetUp() override
    {
        PlayerWindows::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Built over fake controls with a settings path inside the temporary directory, so no file
        // exists until a handler writes one.
        create(fakeControls(), setupPath());
        ASSERT_EQ(fplay->frameGeometry().x(), 170);
        ASSERT_EQ(named<ImagePanel>(fplay, "playtract")->width(), 179);
        mp().setDuration(600.4);
        mp().calls.clear();
    }

    std::string setupPath() const { return dir.filePath("setup.ini").toStdString(); }
    std::string readSetup() const { return readBytes(setupPath()); }

    // The cursor at screen column x, on the knob's row so the moves land on the knob.
    void cursorAt(int x, QWidget* row)
    {
        // The row is taken from the middle of the given widget so the screen point lies on it;
        // only the column varies between tests.
        QCursor::setPos(x, row->mapToGlobal(QPoint(0, row->height() / 2)).y());
        settle();
    }

    // A press on the knob, a move with the cursor at each x, and the release.
    void drag(ImageButton* knob, std::initializer_list<int> xs,
              Qt::MouseButton button = Qt::LeftButton)
    {
        // Where the press lands inside the knob does not matter, since the place comes from the
        // cursor.
        QTest::mousePress(knob, button, {}, QPoint(5, 5));
        for (int x : xs) {
            cursorAt(x, knob);
            // The move's point is the cursor's screen position mapped into the knob.
            QTest::mouseMove(knob, knob->mapFromGlobal(QCursor::pos()));
        }
        QTest::mouseRelease(knob, button, {}, knob->mapFromGlobal(QCursor::pos()));
        settle();
    }

    // These are the progress knob's left edge and the played part's width; the tests expect the
    // two to match after a drag or a track click.
    int knob() const { return named<ImageButton>(fplay, "playMovie")->x(); }
    int played() const { return named<ClickPanel>(fplay, "hasplay")->width(); }

    QTemporaryDir dir;
};

TEST_F(Knobs, ADragPlacesTheKnobUnderTheCursorAndTheReleaseSeeksWhilePlaying)
{
    mp().setPlayState(MediaPlayer::Playing);
    // 300 lies outside the stretch and is ignored. 400 − 323 = 77 sets the knob, and the release
    // seeks to 77 × 600 / 159 = 290.6, cut to 290.
    drag(named<ImageButton>(fplay, "playMovie"), {300, 400});
    EXPECT_EQ(knob(), 77);
    EXPECT_EQ(played(), 77);
    // The played part starts at 1 while its width follows the knob.
    EXPECT_EQ(named<ClickPanel>(fplay, "hasplay")->x(), 1);
    EXPECT_EQ(mp().calls, QStringList{"setCurrentPosition 290"});
    EXPECT_FALSE(fplay->dragging);
}

struct Drag
{
    int cursor;   // screen column of the last move
    int knob;     // the knob's place afterwards
    int seekedTo; // -1: no seek
};

class KnobDrag : public Knobs, public ::testing::WithParamInterface<Drag>
{
};

TEST_P(KnobDrag, EndsWhereTheAcceptedStretchAllows)
{
    mp().setPlayState(MediaPlayer::Playing);
    // The first move to 400 sets 77. A last cursor outside 323 to 484 leaves the knob there, so
    // 322, 485 and 900 end at 77 and seek 290, while 329 gives 6 and 6 × 600 / 159 = 22.
    drag(named<ImageButton>(fplay, "playMovie"), {400, GetParam().cursor});
    EXPECT_EQ(knob(), GetParam().knob);
    EXPECT_EQ(played(), GetParam().knob);
    EXPECT_EQ(mp().calls,
              QStringList{QStringLiteral("setCurrentPosition %1").arg(GetParam().seekedTo)});
}

// Left 170, W 179: the knob accepts x from 153 to 314, the cursor from 323 to 484.
INSTANTIATE_TEST_SUITE_P(Places, KnobDrag,
                         ::testing::Values(Drag{323, 0, 0}, Drag{322, 77, 290}, Drag{329, 6, 22},
                                           Drag{482, 159, 600}, Drag{483, 160, 603},
                                           Drag{484, 161, 607}, Drag{485, 77, 290},
                                           Drag{900, 77, 290}));

TEST_F(Knobs, AReleaseWhileNotPlayingOnlyEndsTheDrag)
{
    // Besides the two named states, the raw value 6 is passed. In each of these states the knob
    // still moves, but nothing is seeked and the flag is cleared.
    for (int state : {int(MediaPlayer::Paused), int(MediaPlayer::Stopped), 6}) {
        mp().setPlayState(state);
        drag(named<ImageButton>(fplay, "playMovie"), {400});
        EXPECT_EQ(knob(), 77);
        EXPECT_FALSE(fplay->dragging);
        EXPECT_TRUE(mp().calls.isEmpty()) << state;
    }
}

TEST_F(Knobs, MovesWithoutADragLeaveTheKnob)
{
    cursorAt(400, named<ImageButton>(fplay, "playMovie"));
    QTest::mouseMove(named<ImageButton>(fplay, "playMovie"), QPoint(4, 4));
    settle();
    // 1 and 2 are the knob's and the played part's starting places; a move without a press changes
    // neither.
    EXPECT_EQ(knob(), 1);
    EXPECT_EQ(played(), 2);
}

TEST_F(Knobs, APressAndReleaseWithoutAMoveSeeksToTheKnobsPlace)
{
    // where the tick put it at 291 s
    named<ImageButton>(fplay, "playMovie")->move(79, named<ImageButton>(fplay, "playMovie")->y());
    named<ClickPanel>(fplay, "hasplay")->resize(79, named<ClickPanel>(fplay, "hasplay")->height());
    mp().setPlayState(MediaPlayer::Playing);
    QTest::mouseClick(named<ImageButton>(fplay, "playMovie"), Qt::LeftButton, {}, QPoint(5, 5));
    // 79 × 600 / 159 = 298.1, so the click seeks to 298 without moving the knob.
    EXPECT_EQ(mp().calls, QStringList{"setCurrentPosition 298"});
}

TEST_F(Knobs, ATrackClickMovesTheKnobAndSeeksOnlyWhilePlaying)
{
    cursorAt(400, named<ImagePanel>(fplay, "playtract"));
    // The click point (100, 5) is ignored; the cursor at 400 gives 77. Since the player is not
    // playing, nothing is seeked.
    QTest::mouseClick(named<ImagePanel>(fplay, "playtract"), Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(knob(), 77);
    EXPECT_TRUE(mp().calls.isEmpty());

    // outside the stretch: the knob stays, and the seek goes to its place
    mp().setPlayState(MediaPlayer::Playing);
    // 322 is one column short of the stretch, so the knob stays at 77 and the seek uses that
    // place.
    cursorAt(322, named<ImagePanel>(fplay, "playtract"));
    QTest::mouseClick(named<ImagePanel>(fplay, "playtract"), Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(knob(), 77);
    EXPECT_EQ(mp().calls, QStringList{"setCurrentPosition 290"});
}

TEST_F(Knobs, AClickOnThePlayedPartIsATrackClick)
{
    named<ClickPanel>(fplay, "hasplay")->resize(100, named<ClickPanel>(fplay, "hasplay")->height());
    mp().setPlayState(MediaPlayer::Playing);
    cursorAt(340, named<ClickPanel>(fplay, "hasplay"));
    QTest::mouseClick(named<ClickPanel>(fplay, "hasplay"), Qt::LeftButton, {}, QPoint(50, 1));
    // 340 − 323 = 17, and 17 × 600 / 159 = 64.2 gives the seek to 64.
    EXPECT_EQ(knob(), 17);
    EXPECT_EQ(played(), 17);
    EXPECT_EQ(mp().calls, QStringList{"setCurrentPosition 64"});
    // only the left button clicks
    mp().calls.clear();
    QTest::mouseClick(named<ClickPanel>(fplay, "hasplay"), Qt::RightButton, {}, QPoint(50, 1));
    EXPECT_TRUE(mp().calls.isEmpty());
}

TEST_F(Knobs, AStreamWithoutALengthIsSentToTheStart)
{
    mp().setDuration(0);
    mp().setPlayState(MediaPlayer::Playing);
    drag(named<ImageButton>(fplay, "playMovie"), {450});
    // With no length, the seek goes to 0 whatever the knob's place.
    EXPECT_EQ(mp().calls, QStringList{"setCurrentPosition 0"});
}

TEST_F(Knobs, ATrackTooNarrowForAScaleSeeksNothing)
{
    // A width of 280 leaves a 20-wide track, and 20 − 20 leaves no scale to divide by.
    fplay->resize(280, fplay->height());
    settle();
    ASSERT_EQ(named<ImagePanel>(fplay, "playtract")->width(), 20);
    mp().setPlayState(MediaPlayer::Playing);
    mp().calls.clear();
    QTest::mouseClick(named<ImageButton>(fplay, "playMovie"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(named<ImagePanel>(fplay, "playtract"), Qt::LeftButton, {}, QPoint(5, 5));
    // Neither the knob click nor the track click seeks, and no error box is shown.
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(Knobs, AFailingPlayStateAtTheReleaseKeepsTheDragGoing)
{
    mp().failing << "playState";
    drag(named<ImageButton>(fplay, "playMovie"), {400});
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
    // The failed playState read is reported in one box, and the dragging flag remains set.
    EXPECT_TRUE(fplay->dragging);
}

struct Volume
{
    int cursor;
    int knob; // -1: nothing changes and nothing is written
    int filled;
    int volume;
};

class VolumeDrag : public Knobs, public ::testing::WithParamInterface<Volume>
{
};

TEST_P(VolumeDrag, SetsAndSavesTheVolume)
{
    const Volume v = GetParam();
    // One move to the cursor column: for 590, 590 − 349 = 241 and 241 − 160 = 81, giving filled 45
    // and volume 90.
    drag(named<ImageButton>(fplay, "soundbutton"), {v.cursor});
    if (v.knob < 0) {
        // Out of range, the knob keeps its starting place 37 and the filled part its starting
        // width 3.
        EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 37);
        EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), 3);
        EXPECT_TRUE(mp().calls.isEmpty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(setupPath())));
        return;
    }
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), v.knob);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), v.filled);
    // The filled part starts at 37 whatever its width.
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->x(), 37);
    // neither mute nor play state: only the volume
    EXPECT_EQ(mp().calls, QStringList{QStringLiteral("setVolume %1").arg(v.volume)});
    // The file holds only the [sys] section with the knob's left edge, not the volume, in CRLF
    // lines.
    EXPECT_EQ(readSetup(), "[sys]\r\nsoundVolum=" + std::to_string(v.knob) + "\r\n");
    EXPECT_FALSE(fplay->dragging);
}

// v = cursor - 170 - 179 from 196 to 249
INSTANTIATE_TEST_SUITE_P(Places, VolumeDrag,
                         ::testing::Values(Volume{545, 36, 0, 0}, Volume{590, 81, 45, 90},
                                           Volume{594, 85, 49, 98}, Volume{595, 86, 50, 99},
                                           Volume{596, 87, 51, 99}, Volume{598, 89, 53, 99},
                                           Volume{544, -1, 0, 0}, Volume{599, -1, 0, 0}));

TEST_F(Knobs, EveryMoveOfTheVolumeDragWritesTheFile)
{
    QTest::mousePress(named<ImageButton>(fplay, "soundbutton"), Qt::LeftButton, {}, QPoint(5, 5));
    cursorAt(560, named<ImageButton>(fplay, "soundbutton"));
    QTest::mouseMove(named<ImageButton>(fplay, "soundbutton"),
                     named<ImageButton>(fplay, "soundbutton")->mapFromGlobal(QCursor::pos()));
    // 560 − 349 − 160 = 51, and the file is written on the move, before any release.
    EXPECT_EQ(readSetup(), "[sys]\r\nsoundVolum=51\r\n");
    // a neighbour's write in between is kept: nothing is held open
    std::ofstream(setupPath(), std::ios::binary)
        << "[playinfo]\r\nqx1=5\r\n[sys]\r\nsoundVolum=51\r\n";
    cursorAt(570, named<ImageButton>(fplay, "soundbutton"));
    QTest::mouseMove(named<ImageButton>(fplay, "soundbutton"),
                     named<ImageButton>(fplay, "soundbutton")->mapFromGlobal(QCursor::pos()));
    // 570 gives 61. The rewrite keeps the other section and changes only soundVolum.
    EXPECT_EQ(readSetup(), "[playinfo]\r\nqx1=5\r\n[sys]\r\nsoundVolum=61\r\n");
    QTest::mouseRelease(named<ImageButton>(fplay, "soundbutton"), Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(Knobs, ClicksOnTheVolumeBarAndItsFilledPartMoveTheVolumeWhateverTheDrag)
{
    // The flag is set beforehand to show that bar clicks neither need it nor clear it.
    fplay->dragging = true;
    cursorAt(590, named<ImagePanel>(fplay, "soundBar"));
    QTest::mouseClick(named<ImagePanel>(fplay, "soundBar"), Qt::LeftButton, {}, QPoint(30, 1));
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 81);
    EXPECT_EQ(readSetup(), "[sys]\r\nsoundVolum=81\r\n");
    EXPECT_TRUE(fplay->dragging);

    cursorAt(560, named<ClickPanel>(fplay, "hasSound"));
    QTest::mouseClick(named<ClickPanel>(fplay, "hasSound"), Qt::LeftButton, {}, QPoint(2, 1));
    // The cursor at 560 gives 51, filled 15 and volume 30, whatever the click point inside the
    // filled part.
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 51);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), 15);
    EXPECT_EQ(mp().calls, (QStringList{"setVolume 90", "setVolume 30"}));
    EXPECT_EQ(readSetup(), "[sys]\r\nsoundVolum=51\r\n");
}

TEST_F(Knobs, AClickOnTheVolumeBarsFirstPixelsChangesNothing)
{
    // the bar starts at 37 in the volume area (screen 528); accepted from 53 (screen 545)
    cursorAt(544, named<ImagePanel>(fplay, "soundBar"));
    // 544 − 349 = 195, one short of the accepted 196.
    QTest::mouseClick(named<ImagePanel>(fplay, "soundBar"), Qt::LeftButton, {}, QPoint(16, 1));
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 37);
    EXPECT_TRUE(mp().calls.isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(setupPath())));
}

TEST_F(Knobs, AFailedVolumeWriteLeavesTheFileUnwritten)
{
    mp().failing << "setVolume";
    cursorAt(590, named<ImagePanel>(fplay, "soundBar"));
    QTest::mouseClick(named<ImagePanel>(fplay, "soundBar"), Qt::LeftButton, {}, QPoint(30, 1));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    // The knob and the filled part still move though the player refused the volume; only the file
    // stays unwritten.
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 81);
    EXPECT_EQ(named<ClickPanel>(fplay, "hasSound")->width(), 45);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(setupPath())));
}

TEST_F(Knobs, ASettingsFileThatCannotBeWrittenEndsInTheErrorBox)
{
    // root may write anywhere, but not below a regular file
    const std::string blocker = dir.filePath("blocker").toStdString();
    std::ofstream(blocker) << "x";
    // The windows are dropped so that create() can build them again over the new path.
    player.reset();
    notice.reset();
    portal.reset();
    // setup.ini below a regular file cannot be created, so every write fails.
    create(fakeControls(), blocker + "/setup.ini");
    mp().calls.clear();
    QTest::mousePress(named<ImageButton>(fplay, "soundbutton"), Qt::LeftButton, {}, QPoint(5, 5));
    cursorAt(590, named<ImageButton>(fplay, "soundbutton"));
    QTest::mouseMove(named<ImageButton>(fplay, "soundbutton"),
                     named<ImageButton>(fplay, "soundbutton")->mapFromGlobal(QCursor::pos()));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
    EXPECT_EQ(named<ImageButton>(fplay, "soundbutton")->x(), 81);
    // The volume reaches the player before the write fails. The box comes from the file, and the
    // drag stays on.
    EXPECT_EQ(mp().volume(), 90);
    EXPECT_TRUE(fplay->dragging);
    QTest::mouseRelease(named<ImageButton>(fplay, "soundbutton"), Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(Knobs, OneFlagServesBothKnobs)
{
    // a press on the volume knob lets moves over the progress knob place it
    QTest::mousePress(named<ImageButton>(fplay, "soundbutton"), Qt::LeftButton, {}, QPoint(5, 5));
    named<ImageButton>(fplay, "soundbutton")->releaseMouse();
    cursorAt(400, named<ImageButton>(fplay, "playMovie"));
    QTest::mouseMove(named<ImageButton>(fplay, "playMovie"), QPoint(4, 4));
    // The progress knob follows the cursor at 400 to 77, even though the press was on the volume
    // knob.
    EXPECT_EQ(knob(), 77);
    // a release on the progress knob ends it for both
    QTest::mouseRelease(named<ImageButton>(fplay, "playMovie"), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(fplay->dragging);
}

} // namespace
