#include "gui/dialogs.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

namespace {

// Keeps a box above its owner's window while it is open. A window system without a window
// manager stacks windows in the order they are mapped or raised, whatever their ownership: a box
// shown while its owner is still being shown (the start sequence runs as the window shows) would
// end up beneath it, with its icon and the start of its text hidden.
class KeepAbove : public QObject
{
public:
    KeepAbove(QWidget& box, QWidget* owner) : box_(&box)
    {
        if (!owner)
            return;
        owner->installEventFilter(this);
        if (QWindow* handle = owner->windowHandle())
            handle->installEventFilter(this);
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Of the box's own events only its showing: its raise brings it a change of stacking
        // too, which must not raise it again (that loop kept the program busy while a box was
        // open).
        if (watched == box_ && event->type() != QEvent::Show)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Expose:
        case QEvent::ZOrderChange:
        case QEvent::WindowActivate:
            // Raised once the event is through, when the window system has the owner's change.
            if (box_ && box_->isVisible())
                QMetaObject::invokeMethod(
                    this,
                    [box = box_] {
                        if (box && box->isVisible())
                            box->raise();
                    },
                    Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> box_;
};

// The open dialog's file list writes sizes and dates in the program's locale (Qt's file model
// writes them in the environment's, English under a C locale, while the rest of the dialog
// follows the program's).
class FileColumnsInDefaultLocale : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            switch (index.column()) {
            case sizeColumn:
                if (!files->isDir(source))
                    return QLocale().formattedDataSize(files->size(source));
                break;
            case dateColumn:
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            default:
                break;
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // The columns of Qt's file model: name, size, type, date modified.
    static constexpr int sizeColumn = 1;
    static constexpr int dateColumn = 3;
};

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
        // The box belongs to its owner's window, above it, top-most when the window is.
        QWidget* window = owner ? owner->window() : nullptr;
        QMessageBox box(qicon, caption, text, std, window);
        if (window && (window->windowFlags() & Qt::WindowStaysOnTopHint))
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        KeepAbove keepAbove(box, window);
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
        // A file name as the folder opens its folder with the file selected.
        QFileDialog dialog(owner, QString(), initialName);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setProxyModel(new FileColumnsInDefaultLocale(&dialog));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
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
