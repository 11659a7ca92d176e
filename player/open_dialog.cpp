/*
 * Shows the installed file dialog, keeping the name only when confirmed.
 */
#include "open_dialog.h"

#include "gui/dialogs.h"

bool OpenDialog::execute(QWidget* owner)
{
    auto chosen = Dialogs::current().openFile(owner, fileName);
    if (!chosen)
        return false;
    fileName = *chosen;
    return true;
}
