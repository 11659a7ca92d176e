#pragma once
#include "controls/media_player.h"
#include "controls/web_browser.h"

#include <functional>
#include <memory>

class QWidget;

// Where the windows get their embedded controls from. Each factory makes a control whose widget
// is a child of parent; the program hands in the real controls, tests hand in fakes.
struct PlayerControls
{
    std::function<std::unique_ptr<MediaPlayer>(QWidget* parent)> mediaPlayer;
    std::function<std::unique_ptr<WebBrowser>(QWidget* parent)> webBrowser;
};
