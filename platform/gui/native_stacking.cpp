/*
 * Raises a widget in Qt's sibling order, then its native window among its siblings' ones.
 */
#include "gui/native_stacking.h"

#include <QWidget>
#include <QWindow>

void raiseWithNativeWindow(QWidget* widget)
{
    widget->raise();
    if (!widget->isWindow())
        if (QWindow* window = widget->windowHandle())
            window->raise();
}
