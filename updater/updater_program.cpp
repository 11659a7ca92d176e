#include "updater_program.h"

#include "app_path.h"
#include "codepage.h"
#include "deployment.h"
#include "form_update.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "publisher_key.h"
#include "update_lock.h"

#include <clocale>
#include <memory>
#include <string>

int runUpdater(int argc, char** argv, const InstallHook& installHook)
{
    Application application(argc, argv);
    // The progress figures follow the user's regional settings.
    std::setlocale(LC_ALL, "");
    const Deployment& deployment = Deployment::defaults();
    const UpdateLock lock(AppPath());
    if (!lock.held()) {
        Dialogs::current().messageBox(nullptr, QStringLiteral("错误提示"),
                                      QStringLiteral("另一个升级程序正在运行，请等它结束后再试。"),
                                      Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        return 1;
    }
    // An installation that a crash cut off is finished before anything else looks at the files.
    const RecoveryOutcome recovery =
        recoverInstallation(AppPath(), PublisherKey(deployment.publisherKey), installHook);
    if (!recovery.notRestored.empty()) {
        QString names;
        for (const std::string& path : recovery.notRestored)
            names += QLatin1Char('\n') + fromCp936(path);
        Dialogs::current().messageBox(
            nullptr, QStringLiteral("错误提示"),
            QStringLiteral("上次中断的升级未能撤销：以下文件的备份已不是升级前备份的文件，"
                           "未予恢复，现有的文件保持不变：") +
                names,
            Dialogs::Buttons::Ok, Dialogs::Icon::Error);
    }
    auto form = std::make_unique<TForm_Update>(deployment, AppPath(), 80, installHook);
    application.setMainWindow(form.get());
    int status = application.run();
    // A failed installation has put back the files it replaced (when backup/ exists) and started
    // the program that tosk.ini's exe names (when it names one); whoever started the updater
    // learns of the failure here.
    return form->session().installFailed() && status == 0 ? 1 : status;
}
