/*
 * Draws a custom title bar and border over a frameless form. The frame docks itself as the form's
 * client child, and its own AlignLayout margins reserve the border and title bar, so children
 * docked on the frame fill the inside. Four ImageButtons, placed from the bar's right end,
 * minimize, maximize or close the window or open a control menu. Setters store state and repaint;
 * those that change geometry also rerun updateMargins and placeButtons. A set SkinTheme that found
 * its file overrides the title, caption, border and button colours.
 */
#include "skinned_frame.h"

#include "align_layout.h"
#include "gui/dialogs.h"
#include "gui/round_region.h"
#include "image_button.h"
#include "skin_theme.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// One size serves both for drawing each button picture and for placing the buttons in the bar.
constexpr int buttonW = 19;
constexpr int buttonH = 17;

enum class Glyph { ControlBox, Minimize, Maximize, Close };

// Paints one button state: a rounded face unless face is fully transparent, then the glyph in ink
// inside the 8x8 box g, centred exactly in the 19x17 picture.
QPixmap buttonPicture(Glyph glyph, QColor ink, QColor face)
{
    QPixmap pm(buttonW, buttonH);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (face.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(face);
        p.drawRoundedRect(QRectF(0.5, 0.5, buttonW - 1, buttonH - 1), 3, 3);
    }
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF g(5.5, 4.5, 8, 8);
    switch (glyph) {
    case Glyph::ControlBox: {
        QPainterPath tri;
        tri.moveTo(g.left(), g.top() + 2);
        tri.lineTo(g.right(), g.top() + 2);
        tri.lineTo(g.center().x(), g.bottom() - 1);
        tri.closeSubpath();
        p.setBrush(ink);
        p.drawPath(tri);
        break;
    }
    case Glyph::Minimize:
        p.drawLine(QPointF(g.left(), g.bottom()), g.bottomRight());
        break;
    case Glyph::Maximize:
        p.drawRect(g);
        // The second line, one pixel below the top, thickens the glyph's title edge.
        p.drawLine(g.topLeft() + QPointF(0, 1), g.topRight() + QPointF(0, 1));
        break;
    case Glyph::Close:
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
        break;
    }
    return pm;
}

} // namespace

SkinnedFrame::SkinnedFrame(QWidget* form)
    : QWidget(form), captionColor_(Qt::white), borderColor_(Qt::black)
{
    // The form loses the system frame, because this widget draws its own, and gets a minimum size
    // of 125x50.
    form->setWindowFlag(Qt::FramelessWindowHint);
    form->setMinimumSize(125, 50);
    // Presses on the frame and on anything inside it are the frame's, never the form's.
    setAttribute(Qt::WA_NoMousePropagation);
    captionFont_ = font();

    controlBox_ = new ImageButton(this);
    minimize_ = new ImageButton(this);
    maximize_ = new ImageButton(this);
    close_ = new ImageButton(this);
    controlBox_->setObjectName(QStringLiteral("controlBox"));
    minimize_->setObjectName(QStringLiteral("minimize"));
    maximize_->setObjectName(QStringLiteral("maximize"));
    close_->setObjectName(QStringLiteral("close"));
    controlBox_->setHint(QStringLiteral("控制菜单"));
    minimize_->setHint(QStringLiteral("最小化"));
    maximize_->setHint(QStringLiteral("最大化"));
    close_->setHint(QStringLiteral("关闭"));
    // The buttons act on window(), the top-level window that holds the form.
    connect(minimize_, &ImageButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maximize_, &ImageButton::clicked, this, [this] { toggleMaximized(); });
    connect(close_, &ImageButton::clicked, this, [this] { window()->close(); });
    connect(controlBox_, &ImageButton::clicked, this, [this] { showControlMenu(); });

    // Built empty here; showControlMenu refills it on every showing.
    controlMenu_ = new QMenu(this);
    // Needs the buttons to exist; with no theme set yet, the built-in button colour is used.
    paintButtons();

    // The frame's own layout must exist before updateMargins, which reaches it through layout();
    // the frame then fills the form as its client, and setTitleButtons shows and places the
    // buttons for the initial bits.
    new AlignLayout(this);
    updateMargins();
    docked(this, AlignLayout::Client);
    setTitleButtons(buttons_);
}

void SkinnedFrame::setTitleBarHeight(int height)
{
    titleHeight_ = height;
    updateMargins();
    placeButtons();
    update();
}

void SkinnedFrame::setTitlePictures(const QPixmap& left, const QPixmap& middle,
                                    const QPixmap& right)
{
    left_ = left;
    middle_ = middle;
    right_ = right;
    update();
}

void SkinnedFrame::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void SkinnedFrame::setCaptionFont(const QFont& font, const QColor& color)
{
    captionFont_ = font;
    captionColor_ = color;
    update();
}

void SkinnedFrame::setShowIcon(bool show)
{
    showIcon_ = show;
    update();
}

void SkinnedFrame::setTitleButtons(int buttons)
{
    buttons_ = buttons;
    // placeButtons skips hidden buttons, so the visible ones close up from the right with no gaps.
    controlBox_->setVisible(buttons & ControlBox);
    minimize_->setVisible(buttons & Minimize);
    maximize_->setVisible(buttons & Maximize);
    close_->setVisible(buttons & Close);
    placeButtons();
}

void SkinnedFrame::setRoundCorner(int size)
{
    // Only stored; the window region picks up the new size at the next setShapeWindow(true) or
    // resize.
    corner_ = size;
    update();
}

void SkinnedFrame::setBorder(int width, const QColor& color)
{
    borderWidth_ = width;
    borderColor_ = color;
    updateMargins();
    placeButtons();
    update();
}

void SkinnedFrame::setShapeWindow(bool on)
{
    shapeWindow_ = on;
    // Turning the shape on applies the rounded region now; resizeEvent reapplies it at each new
    // size while shapeWindow_ is set.
    if (on)
        setRoundRegion(window(), 0, 0, window()->width(), window()->height(), corner_, corner_);
}

void SkinnedFrame::setTheme(const SkinTheme* theme)
{
    theme_ = theme;
    paintButtons();
    update();
}

QRect SkinnedFrame::titleBarRect() const
{
    // The bar lies inside the border at the top, left and right, as wide as the frame minus both
    // borders.
    return QRect(borderWidth_, borderWidth_, width() - 2 * borderWidth_, titleHeight_);
}

QColor SkinnedFrame::themed(int role, const QColor& fallback) const
{
    // A theme that found no file is ignored, so the frame's own colours stay in force rather than
    // the theme's built-in ones.
    if (theme_ && theme_->loaded())
        return theme_->color(SkinTheme::Role(role));
    return fallback;
}

void SkinnedFrame::updateMargins()
{
    // The top margin covers the border and the title bar, so docked content starts below the bar.
    layout()->setContentsMargins(borderWidth_, borderWidth_ + titleHeight_, borderWidth_,
                                 borderWidth_);
}

void SkinnedFrame::placeButtons()
{
    const QRect bar = titleBarRect();
    // Buttons go right to left, 4 pixels in from the bar's end with 1 pixel between them. Example:
    // a bar from x = 2 to 301 puts close at 279..297 and maximize at 259..277; a 24-high bar puts
    // them 3 pixels below its top.
    int x = bar.right() + 1 - 4;
    const int y = bar.top() + (bar.height() - buttonH) / 2;
    for (ImageButton* b : {close_, maximize_, minimize_, controlBox_}) {
        if (b->isHidden())
            continue;
        x -= buttonW;
        b->setGeometry(x, y, buttonW, buttonH);
        // Above whatever the form put on the frame after them.
        b->raise();
        x -= 1;
    }
}

void SkinnedFrame::paintButtons()
{
    // The normal state draws the glyph in the button colour on no face; hover and pressed draw
    // white glyphs on a tinted face, with a red hover face for close.
    const QColor ink = themed(SkinTheme::Button, SkinTheme::builtIn(SkinTheme::Button));
    const QColor hover(255, 255, 255, 40);
    const QColor pressed(0, 0, 0, 90);
    struct
    {
        ImageButton* button;
        Glyph glyph;
    } all[] = {{controlBox_, Glyph::ControlBox},
               {minimize_, Glyph::Minimize},
               {maximize_, Glyph::Maximize},
               {close_, Glyph::Close}};
    for (auto& b : all) {
        QColor hoverFace = b.glyph == Glyph::Close ? QColor(196, 43, 28) : hover;
        b.button->setPictures(buttonPicture(b.glyph, ink, Qt::transparent),
                              buttonPicture(b.glyph, Qt::white, hoverFace),
                              buttonPicture(b.glyph, Qt::white, pressed));
    }
}

void SkinnedFrame::toggleMaximized()
{
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void SkinnedFrame::showControlMenu()
{
    // Rebuilt on every showing, so the entries follow the current buttons_; the close entry is
    // always offered.
    controlMenu_->clear();
    if (buttons_ & Minimize)
        controlMenu_->addAction(QStringLiteral("最小化"), this,
                                [this] { window()->showMinimized(); });
    if (buttons_ & Maximize)
        controlMenu_->addAction(QStringLiteral("最大化/还原"), this, [this] { toggleMaximized(); });
    controlMenu_->addAction(QStringLiteral("关闭"), this, [this] { window()->close(); });
    // The menu's position is the control box's bottom-left corner in global coordinates.
    Dialogs::current().popupMenu(controlMenu_,
                                 controlBox_->mapToGlobal(QPoint(0, controlBox_->height())));
}

void SkinnedFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
    if (shapeWindow_)
        setRoundRegion(window(), 0, 0, window()->width(), window()->height(), corner_, corner_);
}

void SkinnedFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect bar = titleBarRect();
    // With no title pictures the bar is a vertical gradient from a lighter shade of the title
    // colour down to the colour itself.
    if (left_.isNull() && middle_.isNull() && right_.isNull()) {
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        QColor base = themed(SkinTheme::Title, SkinTheme::builtIn(SkinTheme::Title));
        g.setColorAt(0, base.lighter(135));
        g.setColorAt(1, base);
        p.fillRect(bar, g);
    } else {
        // The left and right pictures keep their own width, cut to fit (left first, right gets
        // what remains), and the middle one stretches over the gap. Example: a 100-wide bar with
        // 60-wide ends gives lw = 60, rw = 40 from the right picture's rightmost columns, and a
        // middle width of 0.
        const int lw = std::min(left_.width(), bar.width());
        const int rw = std::min(right_.width(), std::max(0, bar.width() - lw));
        p.drawPixmap(QRect(bar.left(), bar.top(), lw, bar.height()), left_,
                     QRect(0, 0, lw, left_.height()));
        p.drawPixmap(QRect(bar.left() + lw, bar.top(), bar.width() - lw - rw, bar.height()),
                     middle_);
        p.drawPixmap(QRect(bar.right() + 1 - rw, bar.top(), rw, bar.height()), right_,
                     QRect(right_.width() - rw, 0, rw, right_.height()));
    }
    int x = bar.left() + 6;
    if (showIcon_) {
        // Falls back to the application's icon; the caption moves 20 pixels right only when an
        // icon is drawn.
        QIcon icon = window()->windowIcon();
        if (icon.isNull())
            icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&p, QRect(x, bar.top() + (bar.height() - 16) / 2, 16, 16));
            x += 20;
        }
    }
    if (!caption_.isEmpty()) {
        p.setFont(captionFont_);
        p.setPen(themed(SkinTheme::Caption, captionColor_));
        // The caption ends 4 pixels before the leftmost visible button, so its text is cut rather
        // than drawn under the buttons.
        int right = bar.right() - 4;
        for (ImageButton* b : {controlBox_, minimize_, maximize_, close_})
            if (!b->isHidden())
                right = std::min(right, b->x() - 4);
        p.drawText(QRect(x, bar.top(), right - x, bar.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   caption_);
    }
    if (borderWidth_ > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(themed(SkinTheme::Border, borderColor_), borderWidth_);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen straddles the path, so insetting it by half the width keeps the whole stroke
        // inside the widget; the corner radius is half of corner_.
        const qreal half = borderWidth_ / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), corner_ / 2.0,
                          corner_ / 2.0);
    }
}

void SkinnedFrame::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Every press is accepted so that none reaches the form; only a left press inside the title
    // bar starts a drag.
    if (event->button() != Qt::LeftButton || !titleBarRect().contains(event->pos()))
        return;
    if (window()->isMaximized())
        return;
    dragging_ = true;
    // The pointer's offset from the window's top-left corner is kept, so the window follows the
    // pointer without jumping.
    dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void SkinnedFrame::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (dragging_)
        window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void SkinnedFrame::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Only a left release ends a drag; releasing another button leaves it going.
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

void SkinnedFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // The title bar toggles maximized state on a double click only while the Maximize bit is set.
    if (event->button() == Qt::LeftButton && (buttons_ & Maximize) &&
        titleBarRect().contains(event->pos()))
        toggleMaximized();
}
