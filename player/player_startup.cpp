#include "player_startup.h"

#include "gui/application.h"
#include "notice_window.h"
#include "pictures.h"
#include "player_session.h"
#include "player_window.h"
#include "portal_window.h"

#include <memory>

int runPlayer(Application& app, const Deployment& deployment, const PlayerControls& controls)
{
    app.setTitle(QStringLiteral("Zelmora"));
    app.setWindowIcon(Pictures::appIcon());
    // Only a terminate request ends the program; hiding or closing windows never does.
    app.setQuitOnLastWindowClosed(false);

    // The session outlives the windows that share it.
    PlayerSession session(deployment);
    auto portal = std::make_unique<Tfselect>(session, controls);
    app.setMainWindow(portal.get());
    auto notice = std::make_unique<TForm4>(session);
    auto player = std::make_unique<Tfplay>(session, controls);

    int code = app.run();

    app.setMainWindow(nullptr);
    return code;
}
