/*
 * Shows one of three pictures, chosen from the button's down and hovered state. Each raw mouse
 * event is re-emitted before QAbstractButton handles it for clicks.
 */
#include "image_button.h"

#include <QMouseEvent>
#include <QPainter>

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
    // With NoFocus, clicking the button does not take keyboard focus from other widgets.
    setFocusPolicy(Qt::NoFocus);
}

void ImageButton::setPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed)
{
    normal_ = normal;
    hover_ = hover;
    pressed_ = pressed;
    update();
}

const QPixmap& ImageButton::currentPicture() const
{
    // Down takes precedence over hover, so holding the button while the pointer is on it shows the
    // pressed picture.
    if (isDown() && !pressed_.isNull())
        return pressed_;
    if (hovered_ && !hover_.isNull())
        return hover_;
    return normal_;
}

QSize ImageButton::sizeHint() const
{
    // The device-independent size keeps a high-DPI pixmap at its logical size; with no normal
    // picture the hint is 16x16.
    return normal_.isNull() ? QSize(16, 16) : normal_.deviceIndependentSize().toSize();
}

void ImageButton::paintEvent(QPaintEvent*)
{
    const QPixmap& pic = currentPicture();
    if (pic.isNull())
        return;
    QPainter p(this);
    // The picture is stretched over the whole rect, so a button sized away from its hint scales
    // the picture.
    p.drawPixmap(rect(), pic);
}

void ImageButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImageButton::mousePressEvent(QMouseEvent* event)
{
    // Emitted before the base class handles the press, so a receiver still sees the down state as
    // it was before this press.
    emit mouseDown(event);
    QAbstractButton::mousePressEvent(event);
    // A press on a button never reaches the panels and the form behind it.
    event->accept();
}

void ImageButton::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMove(event);
    QAbstractButton::mouseMoveEvent(event);
    event->accept();
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseUp(event);
    QAbstractButton::mouseReleaseEvent(event);
    event->accept();
}
