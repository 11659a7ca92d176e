#include "controls/controls_factory.h"

#include "controls/mpv_media_player.h"
#include "controls/web_engine_browser.h"

#include <QGuiApplication>

std::unique_ptr<MediaPlayer> createMediaPlayer(QWidget* parent)
{
    return std::make_unique<MpvMediaPlayer>(parent);
}

std::unique_ptr<WebBrowser> createWebBrowser(QWidget* parent)
{
    return std::make_unique<WebEngineBrowser>(parent);
}

void prepareControlWindows()
{
    // On X the media player's video is a native window, and Qt makes the widgets around it and
    // beside it native windows too. The browser's view draws its page as a texture, and a window
    // holding one is composed through OpenGL. Qt switches a window over when such a view first
    // joins it, which for a page attached after the first showing is once the window is on the
    // screen; it makes the top window and the view's ancestors anew, but the native windows beside
    // them keep the plain kind they were made with, cannot be drawn through OpenGL, and stay black
    // (the control bar, the title buttons). Composing every window through OpenGL from its
    // creation leaves nothing to switch. A choice the user made in the environment stands.
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        !qEnvironmentVariableIsSet("QT_WIDGETS_RHI"))
        qputenv("QT_WIDGETS_RHI", "1");
}
