#pragma once
#include "media_player.h" // ControlError

#include <QString>
#include <functional>

class QWidget;

// The embedded web-browser control. All calls and events happen on the GUI thread; an operation
// that fails throws ControlError (see media_player.h).
class WebBrowser
{
public:
    virtual ~WebBrowser() = default;

    // An address or a local file path.
    virtual void Navigate(const QString& target) = 0;
    // Throw ControlError when there is no such history entry.
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    // The address of the top document, up to date when OnNavigateComplete2 arrives.
    virtual QString LocationURL() const = 0;
    // True while the top document is still loading: the completions of its frames come then, and
    // its own completion comes when it is no longer busy.
    virtual bool Busy() const = 0;
    // The folder of the hosting program, ending in "/".
    virtual QString Path() const = 0;

    // Raised once for each completed navigation of the top document or of a frame, and for a
    // navigation inside the page (only the part after "#" changed).
    std::function<void()> OnNavigateComplete2;

    virtual QWidget* widget() = 0;
};
