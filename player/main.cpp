#include "controls/controls_factory.h"
#include "deployment.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "player_startup.h"
#include "web_engine_sandbox.h"

#include <clocale>
#include <exception>

int main(int argc, char** argv)
{
    // Qt WebEngine renders through GL contexts shared across the application, which must be
    // asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    // libmpv refuses to start unless numbers are formatted the C way; QApplication has just set
    // the numeric locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    // The web engine would end the process where it cannot start, before any window shows and
    // without a word; the user learns why from us first.
    if (const auto why = webEngineCannotStart()) {
        Dialogs::current().messageBox(nullptr, QStringLiteral("Zelmora"), *why,
                                      Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        return 1;
    }
    prepareControlWindows();
    PlayerControls controls{createMediaPlayer, createWebBrowser};
    try {
        return runPlayer(app, Deployment::defaults(), controls);
    } catch (const std::exception& e) {
        // A control that cannot start (no Qt WebEngine) leaves no window to run.
        app.showException(QString::fromUtf8(e.what()));
        return 1;
    }
}
