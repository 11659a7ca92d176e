// An X error of any part of the program, after each way the media player's video output comes
// and goes on a real X server: it is written to stderr and the program runs on.
#include "controls/controls_factory.h"
#include "controls/mpv_media_player.h"
#include "media_files.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
// Last: its macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xlib.h>

namespace {

// What f writes to stderr.
std::string stderrOf(const std::function<void()>& f)
{
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    if (!file)
        return "(no temporary file)";
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    f();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// Asks the X server, over Qt's own connection, about a window that is gone: an error that no
// library traps, as a request of the GL library about a drawable already destroyed is.
void askAboutAWindowThatIsGone()
{
    Display* display = qApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, gone, &root, &x, &y, &width, &height, &border, &depth);
}

struct Ending
{
    const char* name;
    // From a fresh control in a shown window; returns whether the playback went as it should.
    std::function<bool(MpvMediaPlayer&, const QString& clip, const QString& broken)> reach;
};

void PrintTo(const Ending& ending, std::ostream* os)
{
    *os << ending.name;
}

bool playing(MpvMediaPlayer& player, const QString& clip)
{
    player.setURL(clip);
    return waitFor([&] { return player.playState() == MediaPlayer::Playing; });
}

bool stopped(MpvMediaPlayer& player)
{
    return waitFor([&] { return player.playState() == MediaPlayer::Stopped; });
}

const Ending endings[] = {
    {"PlayedToItsEnd", [](MpvMediaPlayer& p, const QString& clip,
                          const QString&) { return playing(p, clip) && stopped(p); }},
    {"Stopped",
     [](MpvMediaPlayer& p, const QString& clip, const QString&) {
         if (!playing(p, clip))
             return false;
         p.stop();
         // libmpv's video output closes its window on a thread of its own.
         QTest::qWait(1500);
         return true;
     }},
    {"FullScreenAndBack",
     [](MpvMediaPlayer& p, const QString& clip, const QString&) {
         if (!playing(p, clip))
             return false;
         p.setFullScreen(true);
         QTest::qWait(700);
         p.setFullScreen(false);
         return stopped(p);
     }},
    {"AMediaThatFailsAfterAClip",
     [](MpvMediaPlayer& p, const QString& clip, const QString& broken) {
         if (!playing(p, clip))
             return false;
         p.setURL(broken);
         return waitFor(
             [&] { return p.playState() == MediaPlayer::Stopped && p.status() == "无法打开媒体"; });
     }},
};

class XErrors : public ::testing::TestWithParam<Ending>
{
protected:
    static void SetUpTestSuite()
    {
        prepareControlWindows();
        dir = std::make_unique<QTemporaryDir>();
        clip = dir->filePath("clip.wmv");
        makeClip(clip, 2);
        broken = dir->filePath("broken.wmv");
        QFile file(broken);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(4096, 'x'));
    }
    static void TearDownTestSuite() { dir.reset(); }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline QString clip;
    static inline QString broken;
};

TEST_P(XErrors, AreWrittenToStderrAndTheProgramRunsOn)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X display (QT_QPA_PLATFORM=xcb under xvfb-run)";
    QWidget window;
    window.resize(423, 270);
    auto player = std::make_unique<MpvMediaPlayer>(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player->widget());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(GetParam().reach(*player, clip, broken));
    const std::string written = stderrOf(askAboutAWindowThatIsGone);
    EXPECT_NE(written.find("X error ignored: BadDrawable"), std::string::npos) << written;

    // And once more after the next media, which starts the video output anew.
    ASSERT_TRUE(playing(*player, clip));
    ASSERT_TRUE(stopped(*player));
    EXPECT_NE(stderrOf(askAboutAWindowThatIsGone).find("X error ignored"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AfterEachEnding, XErrors, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
