/*
 * Splits the work between a style sheet, which QMenu uses to size the frame, items and separators,
 * and paintEvent, which overpaints the whole menu from look_ at the item rectangles QMenu
 * computed. The constructor applies the default Look, and setLook replaces both the sizes and the
 * colours.
 */
#include "skin_popup_menu.h"

#include <QAction>
#include <QPaintEvent>
#include <QPainter>

SkinPopupMenu::SkinPopupMenu(QWidget* parent) : QMenu(parent)
{
    setLook(look_);
}

void SkinPopupMenu::setLook(const Look& look)
{
    // The item's left padding of sideBarWidth + 6 reserves the side bar in QMenu's item sizes;
    // paintEvent starts the text at sideBarWidth + 8 from the item's left.
    look_ = look;
    // The style sheet only sizes the items; the menu draws itself below.
    setStyleSheet(QStringLiteral("QMenu { padding: 1px; border: 1px solid %1; }"
                                 "QMenu::item { height: %2px; padding: 0px 24px 0px %3px; }"
                                 "QMenu::separator { height: %4px; }")
                      .arg(look.separator.name())
                      .arg(look.itemHeight)
                      .arg(look.sideBarWidth + 6)
                      .arg(look.separatorHeight));
}

void SkinPopupMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), look_.background);
    // Inset by one pixel to stay inside the one-pixel border drawn next.
    p.fillRect(QRect(1, 1, look_.sideBarWidth, height() - 2), look_.sideBar);
    p.setPen(look_.separator);
    // Shrunk by one pixel because a one-pixel pen draws one pixel past the rect's right and
    // bottom.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(font());
    for (QAction* a : actions()) {
        if (!a->isVisible())
            continue;
        QRect r = actionGeometry(a);
        if (a->isSeparator()) {
            int y = r.top() + r.height() / 2;
            p.setPen(look_.separator);
            p.drawLine(r.left() + look_.sideBarWidth + 4, y, r.right() - 2, y);
            continue;
        }
        // A disabled item is never highlighted, even when QMenu reports it as the active one.
        if (a == activeAction() && a->isEnabled()) {
            p.fillRect(r.adjusted(1, 0, -2, -1), look_.selected);
            p.setPen(look_.selectedBorder);
            p.drawRect(r.adjusted(1, 0, -2, -1));
        }
        if (a->isChecked()) {
            p.setPen(QPen(look_.text, 1.6));
            p.setRenderHint(QPainter::Antialiasing);
            // The tick is centred in the side bar: with the default width of 26, cx is the item's
            // left plus 13, and the tick spans cx - 4 to cx + 5.
            int cx = r.left() + look_.sideBarWidth / 2;
            int cy = r.center().y();
            p.drawLine(QPointF(cx - 4, cy), QPointF(cx - 1, cy + 3));
            p.drawLine(QPointF(cx - 1, cy + 3), QPointF(cx + 5, cy - 4));
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        // A disabled item's text reuses the separator colour.
        p.setPen(a->isEnabled() ? look_.text : look_.separator);
        p.drawText(r.adjusted(look_.sideBarWidth + 8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   a->text());
    }
}
