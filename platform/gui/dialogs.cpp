#include "gui/dialogs.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace {

class RealDialogs : public Dialogs
{
public:
    Result messageBox(QWidget* owner, const QString& caption, const QString& text, Buttons buttons,
                      Icon icon) override
    {
        QMessageBox::Icon qicon = QMessageBox::NoIcon;
        switch (icon) {
        case Icon::None:
            qicon = QMessageBox::NoIcon;
            break;
        case Icon::Information:
            qicon = QMessageBox::Information;
            break;
        case Icon::Question:
            qicon = QMessageBox::Question;
            break;
        case Icon::Warning:
            qicon = QMessageBox::Warning;
            break;
        case Icon::Error:
            qicon = QMessageBox::Critical;
            break;
        }
        QMessageBox::StandardButtons std = QMessageBox::Ok;
        if (buttons == Buttons::YesNo)
            std = QMessageBox::Yes | QMessageBox::No;
        else if (buttons == Buttons::OkCancel)
            std = QMessageBox::Ok | QMessageBox::Cancel;
        QMessageBox box(qicon, caption, text, std, owner);
        switch (box.exec()) {
        case QMessageBox::Yes:
            return Result::Yes;
        case QMessageBox::No:
            return Result::No;
        case QMessageBox::Cancel:
            return Result::Cancel;
        default:
            return buttons == Buttons::Ok
                       ? Result::Ok
                       : (buttons == Buttons::YesNo ? Result::No : Result::Cancel);
        }
    }

    std::optional<QString> openFile(QWidget* owner, const QString& initialName) override
    {
        QString name = QFileDialog::getOpenFileName(owner, QString(), initialName);
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }

    void popupMenu(QMenu* menu, const QPoint& screenPos) override { menu->exec(screenPos); }
};

std::unique_ptr<Dialogs>& installed()
{
    static std::unique_ptr<Dialogs> d = std::make_unique<RealDialogs>();
    return d;
}

} // namespace

Dialogs& Dialogs::current()
{
    return *installed();
}

void Dialogs::install(std::unique_ptr<Dialogs> d)
{
    installed() = d ? std::move(d) : std::make_unique<RealDialogs>();
}
