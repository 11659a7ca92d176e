/*
 * Emits clicked() when a left press and a later release both land on the label, through
 * ClickTracker.
 */
#include "click_label.h"

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    click_.press(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.release(event, rect()))
        emit clicked();
}
