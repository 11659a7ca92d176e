#pragma once
#include "deployment.h"
#include "player_controls.h"

class Application;

// The player's start-up after the application object exists: names the application, creates the
// flow that wires the windows, the portal window (the main window, hidden), the notice window
// (hidden) and the player window, wires them and shows the player window at once, so its show
// handler runs before the loop; runs the message loop until a terminate request and destroys the
// windows. Returns the loop's exit code.
int runPlayer(Application& app, const Deployment& deployment, const PlayerControls& controls);
