/*
 * Paints its picture in the mode fixed at construction and turns a left press and release inside
 * it into clicked() through ClickTracker.
 */
#include "image_panel.h"

#include <QMouseEvent>
#include <QPainter>

ImagePanel::ImagePanel(QWidget* parent, Mode mode) : QWidget(parent), mode_(mode)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void ImagePanel::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void ImagePanel::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    switch (mode_) {
    case Plain:
        // Plain draws at the picture's own size, so a larger picture is clipped and a smaller one
        // leaves the rest of the panel unpainted.
        p.drawPixmap(0, 0, picture_);
        break;
    case Stretch:
        p.drawPixmap(rect(), picture_);
        break;
    case Tile:
        p.drawTiledPixmap(rect(), picture_);
        break;
    }
}

void ImagePanel::mousePressEvent(QMouseEvent* event)
{
    click_.press(event);
}

void ImagePanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.release(event, rect()))
        emit clicked();
}
