#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class ImageButton;
class SkinTheme;
class QMenu;

// The skinned frame of a frameless window. It fills its form, draws the title bar (a left, a
// stretched middle and a right picture, the window icon, the caption) with its buttons, and an
// optional border with round corners. Dragging the title bar moves the window; the close button
// asks the form to close, so the form's close handling decides. The form's components go on the
// frame itself, docked into the frame's AlignLayout, whose margins leave out the title bar.
class SkinnedFrame : public QWidget
{
    Q_OBJECT
public:
    enum TitleButton { ControlBox = 1, Minimize = 2, Maximize = 4, Close = 8 };

    // Makes form frameless, gives it its minimum size of 125 x 50 and fills it.
    explicit SkinnedFrame(QWidget* form);

    void setTitleBarHeight(int height);
    // The title bar's pictures; the left and right ones keep their widths.
    void setTitlePictures(const QPixmap& left, const QPixmap& middle, const QPixmap& right);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setCaptionFont(const QFont& font, const QColor& color);
    void setShowIcon(bool show);
    // An or-ed set of TitleButton.
    void setTitleButtons(int buttons);
    void setRoundCorner(int size);
    void setBorder(int width, const QColor& color);
    // The frame itself keeps the window clipped to its round corner after every size change
    // (for forms that do not shape their window themselves).
    void setShapeWindow(bool on);
    // The theme's colours replace the built-in ones; nullptr for the built-in look.
    void setTheme(const SkinTheme* theme);

    QRect titleBarRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateMargins();
    void placeButtons();
    void paintButtons();
    void toggleMaximized();
    void showControlMenu();
    QColor themed(int role, const QColor& fallback) const;

    int titleHeight_ = 26;
    QPixmap left_, middle_, right_;
    QString caption_;
    QFont captionFont_;
    QColor captionColor_;
    bool showIcon_ = true;
    int buttons_ = Minimize | Maximize | Close;
    int corner_ = 0;
    int borderWidth_ = 0;
    QColor borderColor_;
    bool shapeWindow_ = false;
    const SkinTheme* theme_ = nullptr;

    ImageButton* controlBox_;
    ImageButton* minimize_;
    ImageButton* maximize_;
    ImageButton* close_;
    QMenu* controlMenu_;

    bool dragging_ = false;
    QPoint dragOffset_;
};
