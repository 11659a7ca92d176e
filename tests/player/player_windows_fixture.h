#pragma once
// The three windows of the player over fake controls, with scripted dialogs and a recording shell.
#include "fake_browser.h"
#include "fake_media_player.h"
#include "named_child.h"
#include "notice_window.h"
#include "player_controls.h"
#include "player_flow.h"
#include "player_session.h"
#include "player_window.h"
#include "portal_window.h"
#include "scripted_dialogs.h"
#include "shell.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

inline PlayerControls fakeControls()
{
    return {[](QWidget* parent) { return std::make_unique<FakeMediaPlayer>(parent); },
            [](QWidget* parent) { return std::make_unique<FakeBrowser>(parent); }};
}

// Lets posted events (layout requests, deferred resizes) run.
inline void settle(int ms = 0)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
}

// Runs the loop until done() or ms have passed; whether done() held.
template <typename Done> bool waitUntil(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        settle(10);
    return done();
}

class PlayerWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs = &ScriptedDialogs::install();
        Shell::setOpener([this](const std::string& target) { opened.push_back(target); });
        deployment = Deployment::defaults();
        // The player's start sequence fetches its parameters when the window shows. Nothing
        // listens on port 1, so the fetch fails at once and the sequence takes its offline path,
        // which leaves setup.ini alone, unless a test gives the windows a service of its own.
        deployment.webServer = "127.0.0.1:1";
    }

    void TearDown() override
    {
        destroy();
        session.reset();
        Shell::setOpener({});
        Dialogs::install(nullptr);
    }

    // Creates the windows in the program's order: portal, notice, player, wires them and shows
    // the player. The session, over the given settings file, and the flow outlive the windows.
    void create() { create(fakeControls()); }
    void create(const PlayerControls& controls, std::string setupFile = AppPath() + "setup.ini")
    {
        destroy();
        session =
            std::make_unique<PlayerSession>(deployment, std::move(setupFile), requestLimits, start);
        createWindows(controls, controls);
    }

    // The windows over the session there is, the portal's browser from portalControls.
    void createWindows(const PlayerControls& portalControls, const PlayerControls& controls)
    {
        destroy();
        flow = std::make_unique<PlayerFlow>(*session);
        portal = std::make_unique<Tfselect>(*session, recorded(portalControls), *flow);
        notice = std::make_unique<TForm4>(*session);
        player = std::make_unique<Tfplay>(*session, recorded(controls), *flow);
        flow->wire(portal.get(), notice.get(), player.get());
        fselect = portal.get();
        Form4 = notice.get();
        fplay = player.get();
        player->show();
        settle();
    }

    void destroy()
    {
        madePlayer = nullptr;
        madeBrowsers.clear();
        fplay = nullptr;
        Form4 = nullptr;
        fselect = nullptr;
        player.reset();
        notice.reset();
        portal.reset();
        flow.reset();
    }

    // The controls the windows were made with: the player window's media player, the portal's
    // browser (made first) and the advertisement browser.
    MediaPlayer& playerControl() const { return *madePlayer; }
    WebBrowser& portalBrowser() const { return *madeBrowsers.at(0); }
    WebBrowser& adsBrowser() const { return *madeBrowsers.at(1); }
    FakeBrowser& wb() const { return static_cast<FakeBrowser&>(portalBrowser()); }
    FakeBrowser& wb1() const { return static_cast<FakeBrowser&>(adsBrowser()); }
    FakeMediaPlayer& mp() const { return static_cast<FakeMediaPlayer&>(playerControl()); }

    // The file name the open dialog starts from, the last one confirmed: the open-file command,
    // cancelled, asks for it.
    QString dialogFileName()
    {
        dialogs->fileAnswers.clear();
        named<QAction>(fplay, "N9")->trigger();
        return dialogs->fileDialogInitialNames.back();
    }

    Deployment deployment;
    // The limits of the session's requests; a test of a silent service makes them short.
    PlayerSession::RequestLimits requestLimits;
    // Where the session starts; the windows' creation and start sequence then act on it as in the
    // program (a new viewing is due, nothing is paid, an offline start sets the portal's home and
    // the limit).
    PlayerSession::State start;
    ScriptedDialogs* dialogs = nullptr;
    std::vector<std::string> opened;
    std::unique_ptr<PlayerSession> session;
    std::unique_ptr<PlayerFlow> flow;
    std::unique_ptr<Tfselect> portal;
    std::unique_ptr<TForm4> notice;
    std::unique_ptr<Tfplay> player;
    // Makes the controls through controls, keeping each.
    PlayerControls recorded(const PlayerControls& controls)
    {
        return {[this, controls](QWidget* parent) {
                    auto made = controls.mediaPlayer(parent);
                    madePlayer = made.get();
                    return made;
                },
                [this, controls](QWidget* parent) {
                    auto made = controls.webBrowser(parent);
                    madeBrowsers.push_back(made.get());
                    return made;
                }};
    }
    MediaPlayer* madePlayer = nullptr;
    std::vector<WebBrowser*> madeBrowsers;

    // The windows, as the program names them.
    Tfselect* fselect = nullptr;
    TForm4* Form4 = nullptr;
    Tfplay* fplay = nullptr;
};
