// Closing the wizard, with the message loop running as in the program. One test per program run:
// the loop is the application's, and it ends with the wizard.
#include "deployment.h"
#include "form_update.h"
#include "gui/application.h"
#include "scripted_dialogs.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(WizardClose, AsksOnlyWhileAPassRunsAndEndsTheProgram)
{
    QTemporaryDir dir;
    ScriptedDialogs& dialogs = ScriptedDialogs::install();
    dialogs.boxAnswers = {Dialogs::Result::No};
    TForm_Update form(Deployment::defaults(), dir.path().toStdString() + "/");
    Application* app = Application::instance();
    app->setMainWindow(&form);

    bool keptRunning = false;
    QTimer::singleShot(50, &form, [&] {
        form.setPassRuns(true);
        form.close();
        // No: the window and the loop go on.
        keptRunning = form.isVisible();
        QTimer::singleShot(50, &form, [&] {
            form.setPassRuns(false);
            form.close();
        });
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.callOnTimeout([&] { app->terminate(); });
    watchdog.start(10000);

    app->run();
    EXPECT_TRUE(watchdog.isActive()) << "the loop did not end with the wizard";

    EXPECT_TRUE(keptRunning);
    ASSERT_EQ(dialogs.boxes.size(), 1u) << "only the close during the pass asks";
    EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("信息提示"));
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("正在下载文件，要退出吗？"));
    EXPECT_EQ(dialogs.boxes[0].buttons, Dialogs::Buttons::YesNo);
    EXPECT_EQ(dialogs.boxes[0].icon, Dialogs::Icon::Question);
    EXPECT_FALSE(form.isVisible());
    Dialogs::install(nullptr);
}

TEST(WizardClose, YesDuringAPassClosesAndStopsTheDownload)
{
    QTemporaryDir dir;
    ScriptedDialogs& dialogs = ScriptedDialogs::install();
    dialogs.boxAnswers = {Dialogs::Result::Yes};
    TForm_Update form(Deployment::defaults(), dir.path().toStdString() + "/");
    form.show();
    form.setPassRuns(true);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.abortFlag(), 1);
    EXPECT_TRUE(form.closedDuringPass());
    Dialogs::install(nullptr);
}

} // namespace
