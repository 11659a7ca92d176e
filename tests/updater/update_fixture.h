#pragma once
// The wizard against the local test service's update server, in the folder of UpdateFolder.
#include "deployment.h"
#include "form_update.h"
#include "scripted_dialogs.h"
#include "update_folder.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

class UpdateWizard : public UpdateFolder
{
protected:
    void SetUp() override
    {
        UpdateFolder::SetUp();
        dialogs = &ScriptedDialogs::install();
        deployment.publisherKey = publisherKey;
    }
    void TearDown() override
    {
        form.reset();
        Dialogs::install(nullptr);
        UpdateFolder::TearDown();
    }

    TForm_Update& create()
    {
        form = std::make_unique<TForm_Update>(deployment, app, service.port());
        form->show();
        return *form;
    }

    void pressNext() { form->btn_next->click(); }

    // Runs action at the first handling of the window's messages once a pass runs: the wait for
    // the description handles them too, before the pass begins.
    void duringPass(std::function<void()> action)
    {
        auto* look = new QTimer(form.get());
        QObject::connect(look, &QTimer::timeout, look, [this, look, action = std::move(action)] {
            if (!form->session().passRuns())
                return;
            look->stop();
            look->deleteLater();
            action();
        });
        look->start(0);
    }

    // The state image of a row: 0 hourglass, 1 tick, 2 cross, 3 information, -1 none.
    int stateImage(int row) const
    {
        QTableWidgetItem* item = form->ListView_files->item(row, 0);
        if (!item || item->icon().isNull())
            return -1;
        for (int i = 0; i < form->ImageList.size(); ++i)
            if (item->icon().cacheKey() == form->ImageList[i].cacheKey())
                return i;
        return -2;
    }
    QString cell(int row, int column) const
    {
        QTableWidgetItem* item = form->ListView_files->item(row, column);
        return item ? item->text() : QStringLiteral("<no item>");
    }
    int rows() const { return form->ListView_files->rowCount(); }
    QString log() const { return form->Memo1->toPlainText(); }
    // The entry names of the latest description, as the session holds them.
    std::vector<std::string> entryNames() const
    {
        std::vector<std::string> names;
        for (const UpdateEntry& entry : form->session().entries())
            names.push_back(entry.name);
        return names;
    }

    Deployment deployment = Deployment::defaults();
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm_Update> form;
};
