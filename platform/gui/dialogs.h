#pragma once
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;
class QMenu;

// Modal dialogs. The real one is over QMessageBox, QFileDialog and QMenu; tests install a
// scripted one that answers and records.
class Dialogs
{
public:
    enum class Buttons { Ok, YesNo, OkCancel };
    enum class Icon { None, Information, Question, Warning, Error };
    enum class Result { Ok, Cancel, Yes, No };

    virtual ~Dialogs() = default;

    virtual Result messageBox(QWidget* owner, const QString& caption, const QString& text,
                              Buttons buttons, Icon icon) = 0;
    // The chosen file, or nothing when cancelled. initialName is the name the dialog starts with.
    virtual std::optional<QString> openFile(QWidget* owner, const QString& initialName) = 0;
    // Pops the menu up at a screen position and returns when it closes (the chosen action runs).
    virtual void popupMenu(QMenu* menu, const QPoint& screenPos) = 0;

    // The installed dialogs (the real ones unless a test installed others).
    static Dialogs& current();
    // Installs d; nullptr restores the real ones.
    static void install(std::unique_ptr<Dialogs> d);
};
