#pragma once
#include "controls/media_player.h"
#include "controls/web_browser.h"

#include <memory>

class QWidget;

// The real controls; their widgets are children of parent. Throw ControlError when the control
// cannot be created.
std::unique_ptr<MediaPlayer> createMediaPlayer(QWidget* parent);
std::unique_ptr<WebBrowser> createWebBrowser(QWidget* parent);

// Readies the process for windows that hold the real controls: call it once the application
// object exists and before any window is created.
void prepareControlWindows();
