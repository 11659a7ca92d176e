// MpvMediaPlayer against real libmpv playing clips made by ffmpeg.
#include "controls/controls_factory.h"
#include "controls/mpv_media_player.h"
#include "controls/web_engine_browser.h"
#include "file_server.h"
#include "gui/application.h"
#include "media_files.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

namespace {

// Moves the X server's pointer and presses, as a user would: the events come from the server,
// through whatever windows lie under the pointer (libmpv's video window among them).
bool xdotool(const QStringList& args)
{
    // Runs xdotool to completion; a false return covers a process that never started, one still
    // running after 10 s, and any nonzero exit.
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Only the xcb platform puts this program's windows on an X server, and the xdotool tests need
// that server to deliver their presses.
bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// One record per OnStatusChange call, holding the state and status text the player reported at
// that moment.
struct Change
{
    int state;
    QString status;
};

class MpvMediaPlayerTest : public ::testing::Test
{
protected:
    // The clip is made once for the whole suite and shared by every test; dir also takes the files
    // that some tests write, such as notes.wmv.
    static void SetUpTestSuite()
    {
        // As the player readies itself, before its first window.
        prepareControlWindows();
        dir = std::make_unique<QTemporaryDir>();
        clip = dir->filePath("clip.wmv");
        makeClip(clip, 5);
    }
    // Resetting dir removes the temporary folder with the clip and every file the tests put into
    // it.
    static void TearDownTestSuite() { dir.reset(); }

    // The layout has zero margins, so the player's widget covers the whole 423x270 window and
    // window coordinates are the video's coordinates; the pixel tests rely on that.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(423, 270);
        player = std::make_unique<MpvMediaPlayer>(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(player->widget());
        // Each status change is appended to changes, so tests can ask afterwards which states were
        // seen and in what order.
        player->OnStatusChange = [this] {
            changes.push_back({player->playState(), player->status()});
        };
    }

    // The player is destroyed before the window: its widget was reparented into the window by the
    // layout, and deleting the window first would delete that widget while the player still holds
    // it.
    void TearDown() override
    {
        player.reset();
        window.reset();
    }

    // True if any recorded change matches both fields, not only the last one, so later changes do
    // not hide an earlier Playing.
    bool sawChange(int state, const QString& status) const
    {
        for (const auto& c : changes)
            if (c.state == state && c.status == status)
                return true;
        return false;
    }

    // A failing ASSERT here returns only from this helper, not from the calling test, which then
    // goes on with a player that never started.
    void playUntilPlaying()
    {
        player->setURL(clip);
        ASSERT_TRUE(waitFor([&] { return player->playState() == MediaPlayer::Playing; }));
    }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline QString clip;
    // True when the video shows its red left half at left and its blue right half at right,
    // over the whole of area (in target's coordinates), edges included.
    static bool showsClip(QWidget* target, QRect area, QImage& shot)
    {
        // The grab is of target's own native window, so shot's pixels are in target's coordinates.
        shot = target->screen()->grabWindow(target->winId()).toImage();
        // Rejects an area outside the grab, so no pixelColor call below reads past the image.
        if (!QRect(QPoint(0, 0), shot.size()).contains(area))
            return false;
        // For the whole 423x270 window: mid is 211 and the rows are 5, 134 and 264; reds are read
        // at x 5 and 198, blues at 224 and 417, all kept clear of the red/blue border and the
        // edges.
        const int mid = area.left() + area.width() / 2;
        const int ys[] = {area.top() + 5, area.center().y(), area.bottom() - 5};
        for (int y : ys) {
            const QPoint reds[] = {{area.left() + 5, y}, {mid - 13, y}};
            const QPoint blues[] = {{mid + 13, y}, {area.right() - 5, y}};
            for (QPoint p : reds)
                if (!near(shot.pixelColor(p), Qt::red))
                    return false;
            for (QPoint p : blues)
                if (!near(shot.pixelColor(p), Qt::blue))
                    return false;
        }
        return true;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<MpvMediaPlayer> player;
    std::vector<Change> changes;
};

// No media has been set, so every value here is the player's value before any load.
TEST_F(MpvMediaPlayerTest, StartsWithTheStoredSettings)
{
    EXPECT_EQ(player->URL(), "");
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
    EXPECT_EQ(player->volume(), 50);
    EXPECT_FALSE(player->mute());
    EXPECT_FALSE(player->fullScreen());
}

TEST_F(MpvMediaPlayerTest, PlaysToTheEndAndReportsPlayingThenStopped)
{
    window->show();
    player->setURL(clip);
    EXPECT_EQ(player->URL(), clip);
    // Waits for Playing before reading duration, so the clip has been opened by then.
    ASSERT_TRUE(waitFor([&] { return player->playState() == MediaPlayer::Playing; }));
    EXPECT_NEAR(player->duration(), probeDuration(clip), 0.1);
    ASSERT_TRUE(waitFor([&] { return player->playState() == MediaPlayer::Stopped; }));
    QTest::qWait(50); // the event of the last change is queued

    // At least one change for Playing and one for Stopped must have been recorded.
    ASSERT_GE(changes.size(), 2u);
    EXPECT_TRUE(sawChange(MediaPlayer::Playing, "正在播放"));
    // After the clip ends, the last change must be Stopped, whatever came before it.
    EXPECT_EQ(changes.back().state, MediaPlayer::Stopped);
    EXPECT_EQ(changes.back().status, "已停止");
    EXPECT_EQ(player->URL(), clip); // the media stays chosen after its end

    // Play after the end starts it again.
    changes.clear();
    // A position under 2.0 shows play restarted near the start instead of staying at the end.
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->playState() == MediaPlayer::Playing; }));
    EXPECT_LT(player->currentPosition(), 2.0);
}

TEST_F(MpvMediaPlayerTest, PlaysAnHttpAddress)
{
    // FileServer serves dir over HTTP, so the same clip arrives through a network address.
    FileServer server(dir->path());
    player->setURL(server.url("clip.wmv"));
    ASSERT_TRUE(waitFor([&] { return player->playState() == MediaPlayer::Playing; }));
    EXPECT_NEAR(player->duration(), probeDuration(clip), 0.1);
    // A moving position shows the stream keeps arriving after playback starts.
    EXPECT_TRUE(waitFor([&] { return player->currentPosition() > 0.5; }, 3000));
}

// libmpv knows its protocols by their lower-case names only; an address's scheme is any case.
TEST_F(MpvMediaPlayerTest, PlaysAnAddressWhoseSchemeIsNotInLowerCase)
{
    FileServer server(dir->path());
    for (const char* scheme : {"HTTP", "Http"}) {
        // Only the scheme's case changes, so the player must accept "HTTP" and "Http" as it does
        // "http".
        const QString url =
            server.url("clip.wmv").replace(QStringLiteral("http"), QString::fromLatin1(scheme));
        player->setURL(url);
        EXPECT_TRUE(waitFor([&] { return player->playState() == MediaPlayer::Playing; })) << scheme;
        // URL() gives back the address exactly as it was set, with its case kept.
        EXPECT_EQ(player->URL(), url);
        // Stopping ends each case before the next address is tried.
        player->stop();
    }
}

TEST_F(MpvMediaPlayerTest, SeeksPausesResumesAndStops)
{
    playUntilPlaying();
    // Starting under 2.0 makes the forward seek to 3.5 show in the position.
    ASSERT_LT(player->currentPosition(), 2.0);
    player->setCurrentPosition(3.5);
    // Allows 0.1 below the target, since a seek may land just short of it.
    ASSERT_TRUE(waitFor([&] { return player->currentPosition() >= 3.4; }, 2000))
        << "position " << player->currentPosition();

    player->setCurrentPosition(1.0);
    ASSERT_TRUE(waitFor([&] { return player->currentPosition() < 1.5; }, 2000));
    player->pause();
    // Paused is reported as soon as pause() returns, not only once an event arrives.
    EXPECT_EQ(player->playState(), MediaPlayer::Paused);
    // Lets the position settle after the pause before it is sampled.
    QTest::qWait(100);
    double pausedAt = player->currentPosition();
    QTest::qWait(400);
    // Over 400 ms of pause the position may move by at most 0.05.
    EXPECT_NEAR(player->currentPosition(), pausedAt, 0.05);
    EXPECT_TRUE(sawChange(MediaPlayer::Paused, "已暂停"));

    changes.clear();
    player->play();
    EXPECT_EQ(player->playState(), MediaPlayer::Playing);
    // Moving 0.2 past pausedAt shows play resumed from where it paused.
    ASSERT_TRUE(waitFor([&] { return player->currentPosition() > pausedAt + 0.2; }, 3000));
    EXPECT_TRUE(sawChange(MediaPlayer::Playing, "正在播放"));

    changes.clear();
    player->stop();
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
    // Still Stopped after 300 ms, so no late event changes the state again.
    QTest::qWait(300);
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
    EXPECT_TRUE(sawChange(MediaPlayer::Stopped, "已停止"));
}

TEST_F(MpvMediaPlayerTest, CloseGivesUpTheMedia)
{
    playUntilPlaying();
    // close() must drop the media at once: empty URL, Stopped state and, after the wait, zero
    // duration.
    player->close();
    EXPECT_EQ(player->URL(), "");
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
    QTest::qWait(300);
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
    EXPECT_EQ(player->duration(), 0);
    // With no media left, play() must change nothing.
    player->play(); // nothing left to play
    QTest::qWait(300);
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
}

TEST_F(MpvMediaPlayerTest, ANewMediaReplacesThePlayingOneWithoutAStop)
{
    playUntilPlaying();
    changes.clear();
    player->setURL(clip);
    // Waits until the last recorded change is Playing, i.e. the new load has started playing.
    ASSERT_TRUE(
        waitFor([&] { return !changes.empty() && changes.back().state == MediaPlayer::Playing; }));
    // The switch to the new media may report any state except Stopped.
    for (const auto& c : changes)
        EXPECT_NE(c.state, MediaPlayer::Stopped) << c.status.toStdString();
}

TEST_F(MpvMediaPlayerTest, MediaThatCannotBeOpenedEndsStoppedWithoutADialog)
{
    QFile notMedia(dir->filePath("notes.wmv"));
    ASSERT_TRUE(notMedia.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' give a file with a media extension that no decoder can open.
    notMedia.write(QByteArray(4096, 'x'));
    notMedia.close();
    // The three cases are a missing file, a file that is not media, and a loopback port with
    // nothing listening.
    const QString cases[] = {
        dir->filePath("missing.wmv"),
        notMedia.fileName(),
        "http://127.0.0.1:1/refused.wmv",
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        changes.clear();
        // Counting top-level widgets before and after detects any error dialog the player might
        // open.
        int windowsBefore = QApplication::topLevelWidgets().size();
        player->setURL(url);
        ASSERT_TRUE(waitFor(
            [&] { return !changes.empty() && changes.back().state == MediaPlayer::Stopped; }));
        EXPECT_EQ(changes.back().status, "无法打开媒体");
        EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    }
}

TEST_F(MpvMediaPlayerTest, VolumeIsKeptWithinRange)
{
    // The volume is clamped to 0..100: 150 becomes 100 and -5 becomes 0.
    player->setVolume(150);
    EXPECT_EQ(player->volume(), 100);
    player->setVolume(-5);
    EXPECT_EQ(player->volume(), 0);
    player->setVolume(30);
    player->setMute(true);
    // Volume and mute set before any media was loaded must survive the load.
    playUntilPlaying();
    EXPECT_EQ(player->volume(), 30);
    EXPECT_TRUE(player->mute());
}

TEST_F(MpvMediaPlayerTest, TheVideoFillsTheControl)
{
    // Placing the window at the screen's origin keeps all of it on the screen for the grab.
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    playUntilPlaying();
    // Left half red, right half blue, stretched over the whole widget, edges included.
    const QPoint reds[] = {{5, 5}, {100, 135}, {205, 265}};
    const QPoint blues[] = {{218, 5}, {320, 135}, {418, 265}};
    QImage shot;
    auto shown = [&] {
        shot = window->screen()->grabWindow(window->winId()).toImage();
        // A grab of the wrong size means the window has not yet been laid out at 423x270.
        if (shot.size() != QSize(423, 270))
            return false;
        for (QPoint p : reds)
            if (!near(shot.pixelColor(p), Qt::red))
                return false;
        for (QPoint p : blues)
            if (!near(shot.pixelColor(p), Qt::blue))
                return false;
        return true;
    };
    EXPECT_TRUE(waitFor(shown, 5000))
        << shot.width() << "x" << shot.height() << " " << shot.pixelColor(5, 5).name().toStdString()
        << " " << shot.pixelColor(418, 265).name().toStdString();
}

TEST_F(MpvMediaPlayerTest, PressesOverTheVideoLandInsideTheControl)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    playUntilPlaying();
    std::vector<QWidget*> targets;
    // The hook records the target widget of every mouse event it is given while it is installed.
    Application::instance()->setMessageHook([&](QWidget* target, QMouseEvent*) {
        targets.push_back(target);
        return false;
    });
    // QTest sends these events through the window's QWindow, without going through the X server.
    QTest::mousePress(window->windowHandle(), Qt::RightButton, {}, QPoint(200, 100));
    QTest::mouseRelease(window->windowHandle(), Qt::RightButton, {}, QPoint(200, 100));
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    Application::instance()->setMessageHook(nullptr);
    // Of the four events sent, exactly two must reach the hook, each targeting a widget strictly
    // inside the player's widget.
    ASSERT_EQ(targets.size(), 2u);
    for (QWidget* t : targets)
        EXPECT_TRUE(t != player->widget() && player->widget()->isAncestorOf(t));
}

TEST_F(MpvMediaPlayerTest, FullScreenFillsTheScreenAndEscapeOrDoubleClickLeavesIt)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    playUntilPlaying();
    // The player's geometry inside the window, which must come back after each exit from full
    // screen.
    const QRect normal = player->widget()->geometry();
    // In the first pass full screen is left with Escape, in the second with a double click.
    for (int way = 0; way < 2; ++way) {
        player->setFullScreen(true);
        EXPECT_TRUE(player->fullScreen());
        QWidget* w = player->widget();
        // Full screen makes the player's widget a top-level window of its own; that change may
        // come later than setFullScreen returns.
        ASSERT_TRUE(waitFor([&] { return w->isWindow() && w->isVisible(); }, 3000));
        EXPECT_TRUE(w->windowState() & Qt::WindowFullScreen);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(waitFor([&] { return w->size() == w->screen()->size(); }, 3000))
            << w->width() << "x" << w->height();
        QImage shot;
        EXPECT_TRUE(waitFor([&] { return showsClip(w, w->rect(), shot); }, 5000))
            << "full screen " << shot.width() << "x" << shot.height();
        if (way == 0)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        // Leaving full screen takes effect at once: the flag is cleared and the widget is back
        // under window before any wait.
        EXPECT_FALSE(player->fullScreen());
        EXPECT_FALSE(w->isWindow());
        EXPECT_EQ(w->parentWidget(), window.get());
        EXPECT_TRUE(waitFor([&] { return w->geometry() == normal && w->isVisible(); }, 3000));
        // The video goes on in the control's own place.
        EXPECT_TRUE(waitFor([&] { return showsClip(window.get(), normal, shot); }, 5000))
            << "back in the window";
    }
}

TEST_F(MpvMediaPlayerTest, ABrowserLaidOverThePausedVideoHidesIt)
{
    // As the player's advertisement covers its video while a programme pauses.
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A native window of its own lets the cover be stacked above the video's window, and raise()
    // puts it on top.
    auto* cover = new QWidget(window.get());
    cover->setAttribute(Qt::WA_NativeWindow);
    cover->setGeometry(window->rect());
    auto* layout = new QVBoxLayout(cover);
    layout->setContentsMargins(0, 0, 0, 0);
    WebEngineBrowser browser(cover);
    layout->addWidget(browser.widget());
    bool loaded = false;
    browser.OnNavigateComplete2 = [&] { loaded = true; };
    // %23 is the percent-encoded '#', so the page is a margin-less body in pure green.
    browser.Navigate("data:text/html,<body style='margin:0;background:%2300ff00'></body>");
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // The cover stays hidden until the video has shown, so the test sees the video first and then
    // the cover over it.
    cover->hide();
    playUntilPlaying();
    QImage shot;
    ASSERT_TRUE(waitFor([&] { return showsClip(window.get(), window->rect(), shot); }, 5000));
    player->pause();
    cover->show();
    cover->raise();
    auto covered = [&] {
        shot = window->screen()->grabWindow(window->winId()).toImage();
        // Points near two corners and at the centre must all be green in a full-size grab.
        const QPoint points[] = {{20, 20}, {211, 135}, {400, 250}};
        for (QPoint p : points)
            if (shot.size() != QSize(423, 270) || !near(shot.pixelColor(p), Qt::green))
                return false;
        return true;
    };
    EXPECT_TRUE(waitFor(covered, 10000)) << shot.pixelColor(211, 135).name().toStdString();
}

TEST_F(MpvMediaPlayerTest, PressesOfTheXServerOverTheVideoReachTheWindowAndTheHook)
{
    if (!onX())
        GTEST_SKIP() << "needs an X display";
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    playUntilPlaying();
    QImage shot;
    ASSERT_TRUE(waitFor([&] { return showsClip(window.get(), window->rect(), shot); }, 5000));
    std::vector<std::pair<QWidget*, Qt::MouseButton>> presses;
    Application::instance()->setMessageHook([&](QWidget* target, QMouseEvent* event) {
        if (event->type() == QEvent::MouseButtonPress)
            presses.push_back({target, event->button()});
        return false;
    });
    // The press point is 200,100 inside the player, converted to global coordinates for xdotool.
    const QPoint at = player->widget()->mapToGlobal(QPoint(200, 100));
    // X button 3 is the right button and 1 the left, so presses must arrive right then left.
    ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                         "3", "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return presses.size() >= 2; }, 3000));
    Application::instance()->setMessageHook(nullptr);
    // Only button presses are recorded, so exactly two are expected from the two clicks.
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].second, Qt::RightButton);
    EXPECT_EQ(presses[1].second, Qt::LeftButton);
    for (auto [target, button] : presses)
        EXPECT_TRUE(target != player->widget() && player->widget()->isAncestorOf(target));
}

TEST_F(MpvMediaPlayerTest, ADoubleClickOfTheXServerOrItsEscapeKeyLeavesFullScreen)
{
    if (!onX())
        GTEST_SKIP() << "needs an X display";
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    playUntilPlaying();
    for (int way = 0; way < 2; ++way) {
        player->setFullScreen(true);
        QWidget* w = player->widget();
        // Full screen is in effect once the widget is a window with the screen's size.
        ASSERT_TRUE(waitFor([&] { return w->isWindow() && w->size() == w->screen()->size(); }));
        QImage shot;
        ASSERT_TRUE(waitFor([&] { return showsClip(w, w->rect(), shot); }, 5000));
        if (way == 0)
            ASSERT_TRUE(xdotool(
                {"mousemove", "300", "300", "click", "--repeat", "2", "--delay", "50", "1"}));
        else
            ASSERT_TRUE(xdotool({"mousemove", "300", "300", "key", "Escape"}));
        EXPECT_TRUE(waitFor([&] { return !player->fullScreen(); }, 3000)) << "way " << way;
        EXPECT_TRUE(waitFor([&] { return !w->isWindow() && w->isVisible(); }, 3000));
    }
}

} // namespace
