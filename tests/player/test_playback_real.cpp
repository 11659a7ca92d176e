// The playback commands over the real media control (libmpv) playing a clip made by ffmpeg.
#include "controls/mpv_media_player.h"
#include "player_windows_fixture.h"
#include "skin/image_button.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Fixture that drives the windows with the libmpv control and a clip that ffmpeg makes once for
// the whole suite in a temporary directory.
class RealPlayback : public PlayerWindows
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        clip = dir->filePath(QStringLiteral("clip.wmv"));
        QProcess ffmpeg;
        // A ten-second test pattern with a 440 Hz tone, encoded as wmv2 and wmav2 in a .wmv file,
        // so that its ending has code "00" and the open-file command hands it to the control;
        // -nostdin keeps ffmpeg from reading the terminal and -y overwrites.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                      "testsrc=duration=10:size=320x240:rate=25", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=10", "-c:v", "wmv2", "-c:a", "wmav2", clip});
        ffmpeg.waitForFinished(60000);
        // The result is kept rather than asserted here, so each test fails through SetUp with a
        // readable message.
        made = ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(made) << "ffmpeg could not make the clip";
        PlayerWindows::SetUp();
        // Only the media control is swapped for the libmpv one; the other controls are the fakes.
        PlayerControls controls = fakeControls();
        controls.mediaPlayer = [](QWidget* parent) {
            return std::make_unique<MpvMediaPlayer>(parent);
        };
        session = std::make_unique<PlayerSession>(deployment);
        createWindows(fakeControls(), controls);
    }

    int state() const { return playerControl().playState(); }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline QString clip;
    static inline bool made = false;
};

TEST_F(RealPlayback, OpenPauseResumeStopWithTheStatusLabelFollowing)
{
    EXPECT_EQ(named<QLabel>(fplay, "msg")->text(), QStringLiteral("等待"));
    dialogs->fileAnswers = {clip};
    named<QAction>(fplay, "N9")->trigger();
    // Loading through libmpv can take a while, hence a longer wait for the first Playing state
    // than for the later changes.
    ASSERT_TRUE(QTest::qWaitFor([this] { return state() == MediaPlayer::Playing; }, 15000));
    // a tick later the label shows the control's playing text (earlier ticks may have shown
    // its connecting text)
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return named<QLabel>(fplay, "msg")->text() == playerControl().status(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return named<QLabel>(fplay, "msg")->text() == QStringLiteral("正在播放"); }, 3000))
        << named<QLabel>(fplay, "msg")->text().toStdString();

    named<ImageButton>(fplay, "pause")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state() == MediaPlayer::Paused; }, 5000));
    EXPECT_TRUE(named<ImageButton>(fplay, "play")->isVisibleTo(fplay));

    // the dialog's last name is a clip the control plays: the play button resumes
    named<ImageButton>(fplay, "play")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state() == MediaPlayer::Playing; }, 5000));
    EXPECT_FALSE(named<ImageButton>(fplay, "play")->isVisibleTo(fplay));

    named<ImageButton>(fplay, "sound")->click();
    EXPECT_TRUE(playerControl().mute());

    // The stop button brings the control to Stopped and shows play again, with no error box
    // anywhere in the run.
    named<ImageButton>(fplay, "suiImageButton1")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state() == MediaPlayer::Stopped; }, 5000));
    EXPECT_TRUE(named<ImageButton>(fplay, "play")->isVisibleTo(fplay));
    EXPECT_TRUE(dialogs->boxes.empty());
}

} // namespace
