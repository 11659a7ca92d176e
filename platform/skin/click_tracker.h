#pragma once
#include <QMouseEvent>
#include <QRect>

// A left click as the user means it: pressed on the widget and released on it again. The
// widgets that report clicks feed it their presses and releases, which they keep to themselves.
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
