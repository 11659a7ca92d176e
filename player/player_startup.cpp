#include "player_startup.h"

#include "gui/application.h"
#include "notice_window.h"
#include "player_flow.h"
#include "player_pictures.h"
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

    // The session and the flow outlive the windows that share them.
    PlayerSession session(deployment);
    PlayerFlow flow(session);
    auto fselect = std::make_unique<Tfselect>(session, controls, flow);
    app.setMainWindow(fselect.get());
    // Form4: the notice window.
    auto Form4 = std::make_unique<TForm4>(session);
    auto fplay = std::make_unique<Tfplay>(session, controls, flow);
    flow.wire(fselect.get(), Form4.get(), fplay.get());
    // The player window shows as soon as it exists, so its start sequence runs before the loop.
    fplay->show();

    int code = app.run();

    app.setMainWindow(nullptr);
    return code;
}
