// The programs' error boxes on a real X server without a window manager, where windows stack in
// the order they are mapped or raised: each box must be the top-most of the program's mapped
// windows while it is open, above the window it belongs to.
#include "controls/controls_factory.h"
#include "deployment.h"
#include "file_bytes.h"
#include "form_update.h"
#include "gui/dialogs.h"
#include "notice_window.h"
#include "player_controls.h"
#include "player_flow.h"
#include "player_session.h"
#include "player_window.h"
#include "portal_window.h"
#include "service_pages.h"
#include "shell.h"
#include "test_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* xConnection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether box is the top-most of this program's mapped windows: above every other one, the
// window it belongs to included. Other programs' windows (tests running beside this one on the
// same display) do not count.
bool topMostOfOurs(QWidget* box)
{
    xcb_connection_t* c = xConnection();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return false;
    std::vector<xcb_window_t> ours;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->width() > 3 && w->height() > 3)
            ours.push_back(static_cast<xcb_window_t>(w->winId()));
    std::optional<xcb_window_t> top;
    xcb_window_t* children = xcb_query_tree_children(tree);
    // Bottom to top.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !top; --i) {
        if (std::find(ours.begin(), ours.end(), children[i]) == ours.end())
            continue;
        auto* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            top = children[i];
        free(attributes);
    }
    free(tree);
    return top == static_cast<xcb_window_t>(box->winId());
}

bool mapped(QWidget* w)
{
    xcb_connection_t* c = xConnection();
    auto* attributes = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(w->winId())), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return viewable;
}

// Counts the changes of stacking a box goes through.
class StackingChanges : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

struct BoxSeen
{
    bool shown = false;
    // How often the box's stacking changed in its first second: a box that raises itself again
    // on its own raise changes it without end, and keeps the program busy.
    int stackingChanges = 0;
    bool onTop = false;
    bool parentMapped = false;
    QString text;
    QWidget* parent = nullptr;
};

// Watches for the box that action opens; once it has been up for a while, notes whether it is the
// top-most mapped window and closes it.
BoxSeen watchBox(const std::function<void()>& action)
{
    BoxSeen seen;
    QElapsedTimer sinceShown;
    StackingChanges changes;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        if (!box)
            return;
        if (!sinceShown.isValid()) {
            sinceShown.start();
            box->installEventFilter(&changes);
        }
        if (sinceShown.elapsed() < 1000)
            return;
        box->removeEventFilter(&changes);
        seen.stackingChanges = changes.count;
        xcb_flush(xConnection());
        seen.shown = true;
        seen.text = box->text();
        seen.parent = box->parentWidget();
        seen.parentMapped = seen.parent && mapped(seen.parent);
        seen.onTop = topMostOfOurs(box);
        box->done(QMessageBox::Ok);
    });
    poll.start();
    action();
    QElapsedTimer t;
    t.start();
    while (!seen.shown && t.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return seen;
}

class ErrorBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xConnection())
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb under xvfb-run)";
        ASSERT_TRUE(dir.isValid());
        Dialogs::install(nullptr);
        Shell::setOpener([](const std::string&) {});
    }
    void TearDown() override { Shell::setOpener({}); }

    QTemporaryDir dir;
};

TEST_F(ErrorBoxes, TheStartSequencesBoxIsAboveThePlayerWindow)
{
    TestService service;
    registerServicePages(service, ServiceConfig::defaults("http://" + service.hostPort()));
    Deployment deployment = Deployment::defaults();
    deployment.webServer = service.hostPort();
    // setup.ini a folder: the start sequence cannot read it and shows why.
    const std::string setup = dir.filePath("setup.ini").toStdString();
    std::filesystem::create_directory(setup);
    PlayerSession session(deployment, setup);
    // The real controls: their native windows have the player window mapped while its start
    // sequence still runs.
    PlayerControls controls{createMediaPlayer, createWebBrowser};
    PlayerFlow flow(session);
    std::unique_ptr<Tfselect> portal;
    std::unique_ptr<TForm4> notice;
    std::unique_ptr<Tfplay> player;
    const BoxSeen seen = watchBox([&] {
        portal = std::make_unique<Tfselect>(session, controls, flow);
        notice = std::make_unique<TForm4>(session);
        player = std::make_unique<Tfplay>(session, controls, flow);
        flow.wire(portal.get(), notice.get(), player.get());
        player->show();
    });
    ASSERT_TRUE(seen.shown) << "no box";
    EXPECT_EQ(seen.parent, player.get());
    EXPECT_TRUE(seen.parentMapped);
    EXPECT_TRUE(seen.onTop) << seen.text.toStdString();
    EXPECT_LT(seen.stackingChanges, 20);
    player.reset();
    notice.reset();
    portal.reset();
}

TEST_F(ErrorBoxes, TheUpdatersBoxIsAboveItsWizard)
{
    const std::string app = dir.path().toStdString() + "/app/";
    std::filesystem::create_directories(app + "update");
    // Nothing answers there: the description cannot be fetched.
    writeBytes(app + "tosk.ini",
               "[tosk]\r\nSubSys=zelmora\r\n[update]\r\nlocal=http://127.0.0.1:1/update/\r\n");
    TForm_Update form(Deployment::defaults(), app);
    form.show();
    const BoxSeen seen = watchBox([&] { form.btn_next->click(); });
    ASSERT_TRUE(seen.shown) << "no box";
    EXPECT_EQ(seen.text, QStringLiteral("取得升级信息出错！"));
    EXPECT_EQ(seen.parent, &form);
    EXPECT_TRUE(seen.parentMapped);
    EXPECT_TRUE(seen.onTop);
    EXPECT_LT(seen.stackingChanges, 20);
}

// The window raised while its box is open (as when the user brings it to the front): the box
// comes back above it.
TEST_F(ErrorBoxes, ABoxStaysAboveItsWindowWhenTheWindowIsRaised)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTimer::singleShot(300, &window, [&window] { window.raise(); });
    const BoxSeen seen = watchBox([&] {
        QTimer::singleShot(0, &window, [&window] {
            Dialogs::current().messageBox(&window, QStringLiteral("Zelmora"), QStringLiteral("box"),
                                          Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        });
    });
    ASSERT_TRUE(seen.shown) << "no box";
    EXPECT_TRUE(seen.parentMapped);
    EXPECT_TRUE(seen.onTop);
    EXPECT_LT(seen.stackingChanges, 20);
}

} // namespace
