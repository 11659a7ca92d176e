#pragma once
#include <string>

class QRect;
class QWidget;

// What the player window asks of the other two windows and of the press hook: the start
// sequence's steps on the portal and the notice, the portal docked beside the player, shown and
// hidden from the video, and minimised and restored with it. The player window's frame is its
// outer rectangle, title bar included. What would go to a window that does not exist is dropped.
class PlayerLinks
{
public:
    // The application-wide press hook serves the player window (AppMessage) from now on.
    virtual void serveMessageHook() = 0;
    // The portal follows the player window's moves from now on.
    virtual void dockPortal() = 0;
    // The player window moved.
    virtual void playerMoved(const QRect& playerFrame) = 0;
    // A left press over the video: the hidden portal shows beside the player, the shown one hides.
    virtual void togglePortal(const QRect& playerFrame) = 0;
    // Whether target is one of the widgets inside the portal's browser that take its presses.
    virtual bool portalBrowserHolds(const QWidget* target) const = 0;
    // The player window came back from minimised: the portal, minimised with it, comes back too.
    virtual void playerRestored() = 0;

    // The start sequence.
    // The window shows again without its parameters: the portal hides.
    virtual void hidePortal() = 0;
    // The portal goes to its home and shows the service's contact texts; the notice window takes
    // the service's notice, when there is one.
    virtual void sendPortalHome() = 0;
    // The portal's browser goes to address (code page 936).
    virtual void showInPortal(const std::string& address) = 0;

protected:
    ~PlayerLinks() = default;
};
