#include "player_flow.h"

#include "gui/application.h"
#include "notice_window.h"
#include "player_session.h"
#include "player_window.h"
#include "portal_window.h"

#include <QRect>

namespace {

// The portal's place beside the player window: one pixel right of its frame, level with its top.
QPoint dockedPortalPlace(const QRect& outer)
{
    return {outer.x() + outer.width() + 1, outer.y()};
}

} // namespace

PlayerFlow::PlayerFlow(PlayerSession& session) : session_(session) {}

PlayerFlow::~PlayerFlow()
{
    // The hook calls into this flow; it must not outlive it.
    if (servesHook_)
        if (auto* app = Application::instance())
            app->setMessageHook({});
}

void PlayerFlow::wire(Tfselect* portal, TForm4* notice, Tfplay* player)
{
    portal_ = portal;
    notice_ = notice;
    player_ = player;
}

void PlayerFlow::serveMessageHook()
{
    Application::instance()->setMessageHook([this](QWidget* target, QMouseEvent* event) {
        return player_ && player_->AppMessage(target, event);
    });
    servesHook_ = true;
}

void PlayerFlow::dockPortal()
{
    dockPortal_ = true;
}

void PlayerFlow::playerMoved(const QRect& playerFrame)
{
    if (dockPortal_ && portal_)
        portal_->move(dockedPortalPlace(playerFrame));
}

void PlayerFlow::togglePortal(const QRect& playerFrame)
{
    if (!portal_)
        return;
    if (portal_->isHidden()) {
        portal_->move(dockedPortalPlace(playerFrame));
        portal_->show();
    } else {
        portal_->hide();
    }
}

bool PlayerFlow::portalBrowserHolds(const QWidget* target) const
{
    return portal_ && portal_->browserHolds(target);
}

void PlayerFlow::playerRestored()
{
    // The two windows were minimised together and come back together.
    if (portal_ && portal_->isVisible() && portal_->isMinimized())
        portal_->setWindowState(portal_->windowState() & ~Qt::WindowMinimized);
}

void PlayerFlow::hidePortal()
{
    if (portal_)
        portal_->hide();
}

void PlayerFlow::sendPortalHome()
{
    // userNo is read from setup.ini only afterwards, so the first showing asks for "?qxid=".
    const ServiceParameters& p = session_.parameters();
    if (portal_) {
        portal_->navigate(session_.portalHome());
        portal_->showContact(p.qqNo, p.phoneText);
    }
    if (!p.noticeTitle.empty() && notice_)
        notice_->showNotice(p.noticeTitle, p.noticeText);
}

void PlayerFlow::showInPortal(const std::string& address)
{
    if (portal_)
        portal_->navigate(address);
}

void PlayerFlow::playProgramme(const std::string& media)
{
    if (player_)
        player_->playProgramme(media);
}

void PlayerFlow::stopViewing()
{
    if (player_)
        player_->stopViewing();
}

void PlayerFlow::bringBackPlayer()
{
    if (player_)
        player_->bringBack();
}

void PlayerFlow::showGiftNotice()
{
    if (notice_)
        notice_->show();
}
