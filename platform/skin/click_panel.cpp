/*
 * Fills itself with one colour through the palette's Window role and emits clicked() when
 * ClickTracker sees a left press and release inside it.
 */
#include "click_panel.h"

#include <QPalette>

ClickPanel::ClickPanel(QWidget* parent, const QColor& color) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAttribute(Qt::WA_NoMousePropagation);
}

void ClickPanel::mousePressEvent(QMouseEvent* event)
{
    click_.press(event);
}

void ClickPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.release(event, rect()))
        emit clicked();
}
