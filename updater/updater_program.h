#pragma once
#include "installation.h"

// The updater's run as its program runs it: the lock on its folder, the recovery of an
// installation that a crash cut off, then the wizard until it closes. installHook sees the points
// of the recovery and of the installation (the program gives none). Returns the exit status.
int runUpdater(int argc, char** argv, const InstallHook& installHook);
