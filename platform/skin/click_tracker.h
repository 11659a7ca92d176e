#pragma once
#include <QMouseEvent>
#include <QRect>

// A left click as the user means it: pressed on the widget and released on it again. Every widget
// that reports clicks feeds it its presses and releases; both calls accept the event, and a widget
// that passes its presses on to its base class leaves that to the base class.
class ClickTracker
{
public:
    void press(QMouseEvent* event)
    {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    // True when this release completes a click within area, the widget's own rectangle.
    bool release(QMouseEvent* event, const QRect& area)
    {
        const bool click =
            pressed_ && event->button() == Qt::LeftButton && area.contains(event->pos());
        pressed_ = false;
        event->accept();
        return click;
    }

private:
    bool pressed_ = false;
};
