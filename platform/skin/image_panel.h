#pragma once
#include "click_tracker.h"

#include <QPixmap>
#include <QWidget>

// A panel that shows a picture: at its top left corner, stretched over the whole panel or tiled
// across it. Other widgets may lie on it. A left click (press and release on the panel) is
// reported as clicked(); mouse presses never pass on to the panel's parent.
class ImagePanel : public QWidget
{
    Q_OBJECT
public:
    enum Mode { Plain, Stretch, Tile };

    explicit ImagePanel(QWidget* parent, Mode mode = Plain);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    Mode mode() const { return mode_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    Mode mode_;
    ClickTracker click_;
};
