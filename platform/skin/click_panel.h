#pragma once
#include "click_tracker.h"

#include <QColor>
#include <QWidget>

// A plain panel of one colour that reports a left click (press and release on it) as clicked();
// mouse presses on it never pass on to the widget below.
class ClickPanel : public QWidget
{
    Q_OBJECT
public:
    ClickPanel(QWidget* parent, const QColor& color);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickTracker click_;
};
