#pragma once
#include <QColor>
#include <QMenu>

// The skinned popup menu in its flat "WinXP" look: a white menu with a side bar, owner-drawn items
// of a fixed height, thin separators and a framed highlight for the selected item.
class SkinPopupMenu : public QMenu
{
    Q_OBJECT
public:
    struct Look
    {
        int itemHeight = 21;
        int separatorHeight = 5;
        int sideBarWidth = 26;
        QColor background{255, 255, 255};
        QColor sideBar{214, 211, 206};
        QColor separator{132, 130, 132};
        QColor selected{198, 211, 239};
        QColor selectedBorder{49, 105, 198};
        QColor text{0, 0, 0};
    };

    explicit SkinPopupMenu(QWidget* parent);

    void setLook(const Look& look);
    const Look& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};
