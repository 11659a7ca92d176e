/*
 * Lays out the children of one parent widget edge by edge. dock and addItem append entries in call
 * order, and the QLayout overrides expose and remove them by index. setGeometry walks the entries
 * once per kind, shrinking a rest rectangle as each edge child takes its strip. The layout owns
 * each entry's QLayoutItem but not the widget inside it.
 */
#include "align_layout.h"

#include <QWidget>
#include <algorithm>

AlignLayout::AlignLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The form decides its own size; the layout only places the docked children.
    setSizeConstraint(QLayout::SetNoConstraint);
}

AlignLayout::~AlignLayout()
{
    for (auto& e : entries_)
        delete e.item; // the QLayoutItem wrappers belong to the layout, never the widgets
}

// Returns the existing layout when it is an AlignLayout, so repeated docking calls on one parent
// share one entry list; otherwise a new one is built on the parent.
AlignLayout* AlignLayout::of(QWidget* parent)
{
    if (auto* existing = dynamic_cast<AlignLayout*>(parent->layout()))
        return existing;
    return new AlignLayout(parent);
}

QWidget* AlignLayout::dock(QWidget* w, Align a)
{
    // addChildWidget makes w a child of the layout's parent if it is not one yet; invalidate then
    // asks for a new setGeometry pass that includes the entry.
    addChildWidget(w);
    entries_.append({new QWidgetItem(w), a});
    invalidate();
    return w;
}

void AlignLayout::addItem(QLayoutItem* item)
{
    // Items added through the generic QLayout interface carry no alignment and so go to the client
    // area.
    entries_.append({item, Client});
}

QLayoutItem* AlignLayout::itemAt(int index) const
{
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* AlignLayout::takeAt(int index)
{
    if (index < 0 || index >= entries_.size())
        return nullptr;
    // The taken item passes to the caller, and the destructor no longer deletes it.
    return entries_.takeAt(index).item;
}

int AlignLayout::count() const
{
    return int(entries_.size());
}

QSize AlignLayout::sizeHint() const
{
    // Following the parent's current size means the layout never asks the form to grow or shrink.
    return parentWidget() ? parentWidget()->size() : QSize();
}

QSize AlignLayout::minimumSize() const
{
    return QSize(0, 0);
}

void AlignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QRect r = contentsRect();
    // Example: in a 200x100 rect with one 20-high top child and one 30-wide left child, the top
    // gets (0,0,200,20), the left gets (0,20,30,80) and a client gets (30,20,170,80).
    for (Align kind : {Top, Bottom, Left, Right, Client}) {
        for (const auto& e : entries_) {
            if (e.align != kind || e.item->isEmpty())
                continue;
            QWidget* w = e.item->widget();
            // The widget's current size is used rather than its sizeHint, so a docked child keeps
            // whatever size it was given.
            QSize own = w ? w->size() : e.item->sizeHint();
            // Clamped at zero because edge children can together exceed the rect and leave r with
            // a negative width or height.
            int restW = std::max(0, r.width());
            int restH = std::max(0, r.height());
            switch (kind) {
            case Top:
                e.item->setGeometry(QRect(r.left(), r.top(), restW, own.height()));
                r.setTop(r.top() + own.height());
                break;
            case Bottom:
                e.item->setGeometry(
                    QRect(r.left(), r.bottom() + 1 - own.height(), restW, own.height()));
                r.setBottom(r.bottom() - own.height());
                break;
            case Left:
                e.item->setGeometry(QRect(r.left(), r.top(), own.width(), restH));
                r.setLeft(r.left() + own.width());
                break;
            case Right:
                e.item->setGeometry(
                    QRect(r.right() + 1 - own.width(), r.top(), own.width(), restH));
                r.setRight(r.right() - own.width());
                break;
            case Client:
                // Every client child gets the same rest, so children stacked there overlap.
                e.item->setGeometry(QRect(r.topLeft(), QSize(restW, restH)));
                break;
            }
        }
    }
}
