// Closing the wizard, with the message loop running as in the program. One test per program run:
// the loop is the application's, and it ends with the wizard.
#include "gui/application.h"
#include "update_fixture.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class WizardClose : public UpdateWizard
{
protected:
    // A pass whose one file comes in two parts, pauseMs apart.
    void offerSlowFile(int pauseMs)
    {
        const std::string slow(100000, 's');
        offer({{"slow.bin", "", slow, {}}});
        serveSlowly("/update/slow.bin", slow, pauseMs);
    }
};

TEST_F(WizardClose, AsksOnlyWhileAPassRunsAndEndsTheProgram)
{
    offerSlowFile(300);
    dialogs->boxAnswers = {Dialogs::Result::No};
    TForm_Update& f = create();
    Application* application = Application::instance();
    application->setMainWindow(&f);

    bool closedDuringPass = false;
    bool keptRunning = false;
    QTimer::singleShot(50, &f, [&] {
        // The close comes in while the download handles the window's messages.
        duringPass([&] {
            closedDuringPass = f.session().passRuns();
            f.close();
            // No: the window, the pass and the loop go on.
            keptRunning = f.isVisible();
        });
        pressNext();
        f.close();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.callOnTimeout([&] { application->terminate(); });
    watchdog.start(10000);

    application->run();
    EXPECT_TRUE(watchdog.isActive()) << "the loop did not end with the wizard";

    EXPECT_TRUE(closedDuringPass);
    EXPECT_TRUE(keptRunning);
    EXPECT_EQ(stateImage(0), 1) << "the pass went on after the No";
    ASSERT_EQ(dialogs->boxes.size(), 1u) << "only the close during the pass asks";
    EXPECT_EQ(dialogs->boxes[0].caption, QStringLiteral("信息提示"));
    EXPECT_EQ(dialogs->boxes[0].text, QStringLiteral("正在下载文件，要退出吗？"));
    EXPECT_EQ(dialogs->boxes[0].buttons, Dialogs::Buttons::YesNo);
    EXPECT_EQ(dialogs->boxes[0].icon, Dialogs::Icon::Question);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WizardClose, YesDuringAPassClosesAndStopsTheDownload)
{
    offerSlowFile(5000);
    dialogs->boxAnswers = {Dialogs::Result::Yes};
    TForm_Update& f = create();
    bool closed = false;
    duringPass([&] { closed = f.close(); });
    QElapsedTimer t;
    t.start();
    pressNext();

    EXPECT_TRUE(closed);
    EXPECT_LT(t.elapsed(), 4000) << "the download in progress did not end";
    EXPECT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.session().closedDuringPass());
}

} // namespace
