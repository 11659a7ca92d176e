#pragma once
#include <QLayout>
#include <QList>

// Edge docking: children docked to the top, bottom, left or right edge of their
// parent, in that order of kinds and in the order they were added within a kind, and the client
// ones sharing whatever space is left. A docked child keeps its own height (top, bottom) or width
// (left, right); a hidden child takes no space. Children that are not added keep their place.
class AlignLayout : public QLayout
{
public:
    enum Align { Top, Bottom, Left, Right, Client };

    explicit AlignLayout(QWidget* parent);
    ~AlignLayout() override;

    // Docks w (a child of the layout's parent) at a; returns w.
    QWidget* dock(QWidget* w, Align a);

    // The parent's AlignLayout, made when it has none yet.
    static AlignLayout* of(QWidget* parent);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry
    {
        QLayoutItem* item;
        Align align;
    };
    QList<Entry> entries_;
};

// Docks w at a in its parent's AlignLayout; returns w, so a form can write the parent, the
// alignment and the widget in one line.
template <typename W> W* docked(W* w, AlignLayout::Align a)
{
    AlignLayout::of(w->parentWidget())->dock(w, a);
    return w;
}
