#pragma once
#include "gui/dialogs.h"

#include <deque>
#include <vector>

// Dialogs that answer from a script and record what was asked. Install with
// ScriptedDialogs::install(), which returns the instance the test keeps talking to.
class ScriptedDialogs : public Dialogs
{
public:
    struct Box
    {
        QString caption;
        QString text;
        Buttons buttons;
        Icon icon;
        QWidget* owner;
    };

    static ScriptedDialogs& install();

    // Next answers, consumed in order; with none left a box answers Ok (or No), the open
    // dialog is cancelled. An empty file answer cancels the open dialog.
    std::deque<Result> boxAnswers;
    std::deque<QString> fileAnswers;

    std::vector<Box> boxes;
    std::vector<QString> fileDialogInitialNames;
    int menusShown = 0;
    QPoint lastMenuPos;
    // When set, the popup menu triggers the action with this text.
    QString menuChoice;

    Result messageBox(QWidget* owner, const QString& caption, const QString& text, Buttons buttons,
                      Icon icon) override;
    std::optional<QString> openFile(QWidget* owner, const QString& initialName) override;
    void popupMenu(QMenu* menu, const QPoint& screenPos) override;
};
