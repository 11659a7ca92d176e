// The program's start-up with the real media-player and web-browser controls.
#include "controls/controls_factory.h"
#include "gui/application.h"
#include "player_startup.h"
#include "scripted_dialogs.h"
#include "shell.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The program's window of that name, nullptr when there is none.
QWidget* window(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

TEST(StartUpReal, RunsWithTheRealControlsAndEndsOnATerminateRequest)
{
    auto& dialogs = ScriptedDialogs::install();
    Shell::setOpener([](const std::string&) {});
    // The player window's media-player control, as the start-up makes it.
    MediaPlayer* video = nullptr;
    PlayerControls controls{[&](QWidget* parent) {
                                auto made = createMediaPlayer(parent);
                                video = made.get();
                                return made;
                            },
                            createWebBrowser};
    bool ran = false;
    QTimer::singleShot(500, qApp, [&] {
        ran = true;
        ASSERT_NE(window("fplay"), nullptr);
        EXPECT_TRUE(window("fplay")->isVisible());
        EXPECT_TRUE(window("fselect")->isVisible());
        EXPECT_FALSE(window("Form4")->isVisible());
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->playState(), MediaPlayer::Stopped);
        Application::instance()->terminate();
    });

    // Nothing listens on port 1: the start sequence takes its offline path at once.
    Deployment offline = Deployment::defaults();
    offline.webServer = "127.0.0.1:1";
    int code = runPlayer(*Application::instance(), offline, controls);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(window("fplay"), nullptr);
    Shell::setOpener({});
    Dialogs::install(nullptr);
}

} // namespace
