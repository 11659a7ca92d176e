#pragma once
#include "player_links.h"
#include "portal_links.h"

#include <QPointer>

class PlayerSession;
class TForm4;
class Tfplay;
class Tfselect;

// How the player's three windows work together, so that no window knows another: each window gets
// the links it calls through, and this object, which holds no widget of its own, carries every
// call to the window it is meant for. It keeps the portal's docking beside the player window and
// decides which window the press hook serves. The start-up builds it before the windows and wires
// it to them once they exist; it outlives them, and a window that is gone takes nothing more.
class PlayerFlow final : public PlayerLinks, public PortalLinks
{
public:
    // The session outlives the flow.
    explicit PlayerFlow(PlayerSession& session);
    // Gives up the press hook, should it still serve the player.
    ~PlayerFlow();
    PlayerFlow(const PlayerFlow&) = delete;
    PlayerFlow& operator=(const PlayerFlow&) = delete;

    // The windows to carry the calls to; any of them may be missing.
    void wire(Tfselect* portal, TForm4* notice, Tfplay* player);

    void serveMessageHook() override;
    void dockPortal() override;
    void playerMoved(const QRect& playerFrame) override;
    void togglePortal(const QRect& playerFrame) override;
    bool portalBrowserHolds(const QWidget* target) const override;
    void playerRestored() override;
    void hidePortal() override;
    void sendPortalHome() override;
    void showInPortal(const std::string& address) override;

    void playProgramme(const std::string& media) override;
    void stopViewing() override;
    void bringBackPlayer() override;
    void showGiftNotice() override;

private:
    PlayerSession& session_;
    QPointer<Tfselect> portal_;
    QPointer<TForm4> notice_;
    QPointer<Tfplay> player_;
    // The portal follows the player window's moves.
    bool dockPortal_ = false;
    bool servesHook_ = false;
};
