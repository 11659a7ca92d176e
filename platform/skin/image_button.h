#pragma once
#include <QAbstractButton>
#include <QPixmap>

// A button drawn from pictures: normal, mouse over and pressed (a missing one falls back to the
// normal picture). Its hint is shown as a tooltip. Besides the click it reports the raw mouse
// press, move and release, which knobs need; the mouse is tracked, so moves arrive without a
// button held as well.
class ImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent);

    void setPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed);

    void setHint(const QString& hint) { setToolTip(hint); }
    QString hint() const { return toolTip(); }

    // The picture the button shows now.
    const QPixmap& currentPicture() const;

    QSize sizeHint() const override;

signals:
    void mouseDown(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseUp(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap normal_;
    QPixmap hover_;
    QPixmap pressed_;
    bool hovered_ = false;
};
