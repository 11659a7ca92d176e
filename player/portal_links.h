#pragma once
#include <string>

// What the portal window asks of the other two windows: the portal's links choose what plays, a
// login brings up the gift notice, and the portal coming back brings the player with it. What
// would go to a window that does not exist is dropped.
class PortalLinks
{
public:
    // Plays a descrambled programme address of the portal by its media type; only addresses of
    // the network are loaded.
    virtual void playProgramme(const std::string& media) = 0;
    // The viewing ends for a new login: a new start report is due and playback stops.
    virtual void stopViewing() = 0;
    // Takes the player window out of the minimised or maximised state.
    virtual void bringBackPlayer() = 0;
    // The logged-in user has a gift waiting: the notice window shows.
    virtual void showGiftNotice() = 0;

protected:
    ~PortalLinks() = default;
};
