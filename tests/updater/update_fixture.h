#pragma once
// The wizard against the local test service's update server, in a folder of its own: the
// updater's folder app/ (with update/ and backup/) inside a temporary folder, so that a test can
// see whether anything outside the updater's folder was touched.
#include "codepage.h"
#include "deployment.h"
#include "file_bytes.h"
#include "form_update.h"
#include "regional_settings.h"
#include "scripted_dialogs.h"
#include "shell.h"
#include "test_service.h"
#include "update_pages.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

class UpdateWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        app = root + "app/";
        std::filesystem::create_directories(app + "update");
        std::filesystem::create_directories(app + "backup");
        std::filesystem::create_directories(root + "served");
        dialogs = &ScriptedDialogs::install();
        Shell::setOpener([this](const std::string& target) { opened.push_back(target); });
        deployment.publisherKey = testPublisherKey();
        writeBytes(app + "tosk.ini", "[tosk]\r\nSubSys=zelmora\r\nexe=zelmora\r\n[update]\r\n"
                                     "local=http://127.0.0.1/update/\r\n");
    }
    void TearDown() override
    {
        form.reset();
        Shell::setOpener({});
        Dialogs::install(nullptr);
    }

    TForm_Update& create()
    {
        form = std::make_unique<TForm_Update>(deployment, app, service.port());
        form->show();
        return *form;
    }

    std::string offer(std::vector<UpdateFile> files, std::string subSys = "zelmora")
    {
        UpdateConfig config;
        config.subSys = std::move(subSys);
        config.files = std::move(files);
        return registerUpdatePages(service, config, root + "served");
    }

    void pressNext() { form->btn_next->click(); }

    // A date and time as the regional settings write them, which the description must use.
    static std::string dateText(const QDateTime& t)
    {
        std::tm tm{};
        tm.tm_year = t.date().year() - 1900;
        tm.tm_mon = t.date().month() - 1;
        tm.tm_mday = t.date().day();
        tm.tm_hour = t.time().hour();
        tm.tm_min = t.time().minute();
        tm.tm_sec = t.time().second();
        char buffer[128];
        std::string format = Regional::shortDateFormat() + " %H:%M:%S";
        return std::string(buffer, std::strftime(buffer, sizeof buffer, format.c_str(), &tm));
    }

    // An installed file with its bytes, last written at local time t.
    void install(const std::string& name, const std::string& bytes, const QDateTime& t,
                 mode_t mode = 0644)
    {
        writeBytes(app + name, bytes);
        std::filesystem::permissions(app + name, static_cast<std::filesystem::perms>(mode));
        std::time_t seconds = t.toSecsSinceEpoch();
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (app + name).c_str(), times, 0), 0);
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

    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        for (const TestService::Request& r : service.requests())
            paths.push_back(r.method + " " + r.target);
        return paths;
    }

    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    static unsigned modeOf(const std::string& path)
    {
        struct stat st
        {
        };
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // A fixed moment on an even second, well inside the MS-DOS range.
    const QDateTime base{QDate(2026, 3, 10), QTime(10, 20, 30)};

    TestService service;
    QTemporaryDir dir;
    std::string root;
    std::string app;
    Deployment deployment = Deployment::defaults();
    ScriptedDialogs* dialogs = nullptr;
    std::vector<std::string> opened;
    std::unique_ptr<TForm_Update> form;
};
