#include "controls/controls_factory.h"

#include "controls/mpv_media_player.h"
#include "controls/web_engine_browser.h"

std::unique_ptr<MediaPlayer> createMediaPlayer(QWidget* parent)
{
    return std::make_unique<MpvMediaPlayer>(parent);
}

std::unique_ptr<WebBrowser> createWebBrowser(QWidget* parent)
{
    return std::make_unique<WebEngineBrowser>(parent);
}
