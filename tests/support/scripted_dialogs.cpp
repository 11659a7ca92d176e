/*
 * Implements dialogs that answer from queues a test fills and that record each request. install()
 * hands ownership to Dialogs::install and returns a reference through the raw pointer, so the test
 * keeps talking to the object Dialogs now owns. Each call records what it was asked before it
 * takes the front answer.
 */
#include "scripted_dialogs.h"

#include <QAction>
#include <QMenu>

ScriptedDialogs& ScriptedDialogs::install()
{
    auto d = std::make_unique<ScriptedDialogs>();
    auto* raw = d.get();
    Dialogs::install(std::move(d));
    return *raw;
}

Dialogs::Result ScriptedDialogs::messageBox(QWidget* owner, const QString& caption,
                                            const QString& text, Buttons buttons, Icon icon)
{
    boxes.push_back({caption, text, buttons, icon, owner});
    if (!boxAnswers.empty()) {
        auto r = boxAnswers.front();
        boxAnswers.pop_front();
        return r;
    }
    // With no scripted answer left, a Yes/No box answers No and every other button set answers Ok.
    return buttons == Buttons::YesNo ? Result::No : Result::Ok;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const QString& initialName)
{
    fileDialogInitialNames.push_back(initialName);
    if (fileAnswers.empty())
        return std::nullopt;
    QString r = fileAnswers.front();
    fileAnswers.pop_front();
    // An empty answer is consumed and reads as a cancelled dialog.
    if (r.isEmpty())
        return std::nullopt;
    return r;
}

void ScriptedDialogs::popupMenu(QMenu* menu, const QPoint& screenPos)
{
    ++menusShown;
    lastMenuPos = screenPos;
    // With no choice set, the menu is only counted and nothing is triggered.
    if (menuChoice.isEmpty())
        return;
    for (QAction* a : menu->actions())
        if (a->text() == menuChoice) {
            a->trigger();
            return;
        }
}
