#pragma once
#include "gui/application.h"

#include <QObject>
#include <functional>
#include <utility>

// How every window of both programs binds its components' events to its handlers, and the one
// place that guards them: an exception escaping a handler ends in the default error box, and the
// event loop goes on. The components and controls raise their events plainly.

// Runs one of the window's handlers, guarded; for the window's own events (create, show, close).
template <class Window, class... Params, class... Args>
void runHandler(Window* window, void (Window::*handler)(Params...), Args&&... args)
{
    // The box belongs to the window whose handler failed, above it.
    Application::guard([&] { (window->*handler)(std::forward<Args>(args)...); }, window);
}

// Binds a component's signal to a handler of the window.
template <class Sender, class Signal, class Window>
void bindHandler(Sender* sender, Signal signal, Window* window, void (Window::*handler)())
{
    QObject::connect(sender, signal, window, [window, handler] { runHandler(window, handler); });
}

// Binds a component's signal to steps of the window that are more than one handler's call.
template <class Sender, class Signal>
void bindHandler(Sender* sender, Signal signal, QObject* window, std::function<void()> steps)
{
    QObject::connect(sender, signal, window, [steps = std::move(steps), window] {
        Application::guard(steps, qobject_cast<QWidget*>(window));
    });
}

// Binds a control's event, a callback rather than a signal, to a handler of the window.
template <class Window>
void bindHandler(std::function<void()>& event, Window* window, void (Window::*handler)())
{
    event = [window, handler] { runHandler(window, handler); };
}
