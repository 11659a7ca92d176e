/*
 * Clips a widget to a rounded rectangle, with a mask made from the rectangle's outline as a
 * polygon.
 */
#include "gui/round_region.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

void setRoundRegion(QWidget* widget, int left, int top, int right, int bottom, int ellipseW,
                    int ellipseH)
{
    QPainterPath path;
    // Qt takes corner radii, half the ellipse's size: an ellipseW of 10 gives a horizontal radius
    // of 5.
    path.addRoundedRect(QRectF(left, top, right - left, bottom - top), ellipseW / 2.0,
                        ellipseH / 2.0);
    widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
}
