// Each test runs the program's message loop until a terminate request, which that run consumes,
// so the tests pass in any order and in one process.
#include "gui/application.h"
#include "named_child.h"
#include "player_startup.h"
#include "player_windows_fixture.h"
#include "skin/image_button.h"
#include "skin/skinned_frame.h"

#include <QShowEvent>
#include <QTimer>
#include <functional>
#include <stdexcept>

namespace {

// The program's window of that name, nullptr when there is none.
QWidget* window(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

// Runs a step whenever a window of the program is shown, before the window's own handler.
class ShowWatch : public QObject
{
public:
    std::function<void(QWidget*)> onShow;
    std::vector<QString> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            auto* w = static_cast<QWidget*>(watched);
            shown.push_back(w->objectName());
            if (onShow)
                onShow(w);
        }
        return false;
    }
};

class StartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs = &ScriptedDialogs::install();
        Shell::setOpener([](const std::string&) {});
        qApp->installEventFilter(&watch);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&watch);
        Shell::setOpener({});
        Dialogs::install(nullptr);
    }

    int run()
    {
        // Nothing listens on port 1: the start sequence takes its offline path at once.
        Deployment offline = Deployment::defaults();
        offline.webServer = "127.0.0.1:1";
        return runPlayer(*Application::instance(), offline, fakeControls());
    }

    // Runs step in the message loop after ms, then asks the loop to end.
    void inLoop(int ms, std::function<void()> step)
    {
        QTimer::singleShot(ms, qApp, [step] {
            step();
            Application::instance()->terminate();
        });
    }

    ShowWatch watch;
    ScriptedDialogs* dialogs = nullptr;
};

TEST_F(StartUp, ThePlayerShowsFirstAndThePortalWhenTheLoopStarts)
{
    bool sawPlayer = false;
    watch.onShow = [&](QWidget* w) {
        if (w->objectName() != "fplay")
            return;
        sawPlayer = true;
        ASSERT_NE(window("fselect"), nullptr);
        ASSERT_NE(window("Form4"), nullptr);
        EXPECT_EQ(window("fplay"), w);
        EXPECT_FALSE(window("fselect")->isVisible());
        EXPECT_FALSE(window("Form4")->isVisible());
    };
    // The loop shows the main window, the portal, and nothing else.
    bool portalShownInLoop = false;
    inLoop(0, [&] {
        portalShownInLoop = window("fselect")->isVisible();
        EXPECT_TRUE(window("fplay")->isVisible());
        EXPECT_FALSE(window("Form4")->isVisible());
    });

    EXPECT_EQ(run(), 0);

    EXPECT_TRUE(sawPlayer);
    EXPECT_TRUE(portalShownInLoop);
    EXPECT_EQ(watch.shown, (std::vector<QString>{"fplay", "fselect"}));
    EXPECT_EQ(Application::instance()->title(), QStringLiteral("Zelmora"));
    // the windows end with the program
    EXPECT_EQ(window("fplay"), nullptr);
    EXPECT_EQ(window("fselect"), nullptr);
    EXPECT_EQ(window("Form4"), nullptr);
}

TEST_F(StartUp, AnErrorInTheShowHandlerShowsTheErrorBoxAndTheLoopStillStarts)
{
    watch.onShow = [](QWidget* w) {
        if (w->objectName() == "fplay")
            throw std::runtime_error("parameter page broken");
    };
    bool portalShown = false;
    inLoop(0, [&] { portalShown = window("fselect")->isVisible(); });

    run();

    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("Zelmora"));
    EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("parameter page broken"));
    EXPECT_TRUE(portalShown);
}

TEST_F(StartUp, ClosingThePortalOrThePlayerDoesNotEndTheProgram)
{
    bool stillRunning = false;
    QTimer::singleShot(0, qApp, [] {
        QTest::mouseClick(named(window("fselect"), "close"),
                          Qt::LeftButton);
        window("fplay")->close();
    });
    inLoop(100, [&] {
        stillRunning = true;
        ASSERT_NE(window("fselect"), nullptr);
        EXPECT_FALSE(window("fselect")->isVisible());
    });

    run();

    EXPECT_TRUE(stillRunning);
}

TEST_F(StartUp, ATerminateRequestDuringStartUpEndsTheProgramWithoutAnotherWindow)
{
    watch.onShow = [](QWidget* w) {
        if (w->objectName() == "fplay")
            Application::instance()->terminate();
    };
    EXPECT_EQ(run(), 0);

    EXPECT_EQ(watch.shown, (std::vector<QString>{"fplay"}));
    EXPECT_TRUE(dialogs->boxes.empty());
}

} // namespace
