// The program's start-up with the real media-player and web-browser controls.
#include "controls/controls_factory.h"
#include "gui/application.h"
#include "notice_window.h"
#include "player_startup.h"
#include "player_window.h"
#include "portal_window.h"
#include "scripted_dialogs.h"
#include "shell.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(StartUpReal, RunsWithTheRealControlsAndEndsOnATerminateRequest)
{
    auto& dialogs = ScriptedDialogs::install();
    Shell::setOpener([](const std::string&) {});
    bool ran = false;
    QTimer::singleShot(500, qApp, [&] {
        ran = true;
        EXPECT_TRUE(fplay->isVisible());
        EXPECT_TRUE(fselect->isVisible());
        EXPECT_FALSE(Form4->isVisible());
        EXPECT_EQ(fplay->mp->playState(), MediaPlayer::Stopped);
        Application::instance()->terminate();
    });

    // Nothing listens on port 1: the start sequence takes its offline path at once.
    Deployment offline = Deployment::defaults();
    offline.webServer = "127.0.0.1:1";
    int code = runPlayer(*Application::instance(), offline, {createMediaPlayer, createWebBrowser});

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(fplay, nullptr);
    Shell::setOpener({});
    Dialogs::install(nullptr);
}

} // namespace
