#include "app_path.h"
#include "deployment.h"
#include "form_update.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "installation.h"
#include "publisher_key.h"
#include "update_lock.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// ZELMORA_UPDATE_STOP_AT names a point of the installation ("replacing", "replacement-copied:1",
// ...: the point and the files put in place before it) at which the updater stops itself, so that
// a test can kill it there as a crash would and check what the next start makes of it.
InstallHook stopAtNamedPoint()
{
    const char* named = std::getenv("ZELMORA_UPDATE_STOP_AT");
    if (!named || !*named)
        return {};
    std::string text = named;
    std::size_t count = 0;
    if (auto colon = text.find(':'); colon != std::string::npos) {
        count = std::strtoul(text.c_str() + colon + 1, nullptr, 10);
        text.resize(colon);
    }
    const std::pair<const char*, InstallPoint> points[] = {
        {"backup-copied", InstallPoint::BackupCopied},
        {"replacing", InstallPoint::Replacing},
        {"replacement-copied", InstallPoint::ReplacementCopied},
        {"replaced", InstallPoint::Replaced},
    };
    std::optional<InstallPoint> stop;
    for (const auto& [name, point] : points)
        if (text == name)
            stop = point;
    if (!stop)
        return {};
    return [stop = *stop, count](InstallPoint point, std::size_t done) {
        if (point == stop && done == count)
            std::raise(SIGSTOP);
    };
}

int UpdaterMain(int argc, char** argv)
{
    const InstallHook installHook = stopAtNamedPoint();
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
    recoverInstallation(AppPath(), PublisherKey(deployment.publisherKey));
    auto form = std::make_unique<TForm_Update>(deployment, AppPath(), 80, installHook);
    application.setMainWindow(form.get());
    int status = application.run();
    // A failed installation has put back the files it replaced (when backup/ exists) and started
    // the program that tosk.ini's exe names (when it names one); whoever started the updater
    // learns of the failure here.
    return form->session().installFailed() && status == 0 ? 1 : status;
}

} // namespace

int main(int argc, char** argv)
{
    return UpdaterMain(argc, argv);
}
