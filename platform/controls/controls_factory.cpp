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
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // On X the media player's video is a native window, and Qt makes the widgets on the way up
    // native windows too. The browser's view draws its page as a texture, and a window holding
    // one is composed through OpenGL. Qt switches a window over when such a view first joins it,
    // which for a page attached after the first showing is once the window is on the screen: it
    // makes the top window and the view's ancestors anew, but the other native windows keep the
    // plain kind they were made with, cannot be drawn through OpenGL and stay black (the control
    // bar, the title buttons). Composing every window through OpenGL from its creation leaves
    // nothing to switch. A choice the user made in the environment stands.
    if (!qEnvironmentVariableIsSet("QT_WIDGETS_RHI"))
        qputenv("QT_WIDGETS_RHI", "1");
    // Nor does Qt make the siblings of those widgets native, each one more window to make at the
    // first showing: a widget laid over the video is made native by its owner.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
}
