#pragma once
#include <QString>

class QWidget;

// The open-file dialog component: no filter and the dialog's default options. It keeps the
// name of the last file the user confirmed; a cancelled dialog leaves it as it was.
class OpenDialog
{
public:
    // Shows the dialog (through the installed Dialogs); true when the user confirmed a file.
    bool execute(QWidget* owner);

    // Empty until the first confirmed choice.
    QString fileName;
};
