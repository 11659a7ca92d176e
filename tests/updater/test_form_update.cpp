/*
 * Drives the update wizard window in a scratch folder, covering the server list read from
 * tosk.ini, the start page and its buttons, widget geometry, the log pane, and the back and log
 * buttons. The fixture gives each test a temporary folder and installs scripted dialogs that
 * record any message box. It then builds a fresh TForm_Update from the default deployment and that
 * folder. TearDown destroys the form before it clears the dialog hook.
 */
#include "codepage.h"
#include "deployment.h"
#include "form_update.h"
#include "http_client.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WizardWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder keeps a trailing slash so that file names can be appended directly.
        folder = dir.path().toStdString() + "/";
        // Tests read the message boxes that the returned instance records.
        dialogs = &ScriptedDialogs::install();
    }
    void TearDown() override
    {
        form.reset();
        Dialogs::install(nullptr);
    }

    // Lines are written as code page 936 bytes with CR LF, as the installation ships the file.
    void writeTosk(const QStringList& lines)
    {
        // Binary mode keeps the explicit CR LF unchanged, and trunc replaces any earlier tosk.ini
        // so a test can rewrite it partway through.
        std::ofstream out(folder + "tosk.ini", std::ios::binary | std::ios::trunc);
        for (const QString& line : lines)
            out << toCp936(line) << "\r\n";
    }

    TForm_Update& create()
    {
        // Replacing form destroys any earlier wizard, so each loop case gets a new window.
        form = std::make_unique<TForm_Update>(deployment, folder);
        return *form;
    }

    QStringList serverNames() const
    {
        QStringList names;
        for (int i = 0; i < form->ListBox_servers->count(); ++i)
            names << form->ListBox_servers->item(i)->text();
        return names;
    }

    void clickServer(int row)
    {
        QListWidget* list = form->ListBox_servers;
        // Clicks the centre of the row's rectangle on the viewport, so the selection goes through
        // the list's own mouse handling.
        QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    QTemporaryDir dir;
    std::string folder;
    Deployment deployment = Deployment::defaults();
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm_Update> form;
};

TEST_F(WizardWindow, ListsTheServersOfToskIniInFileOrderWithoutSelectingOne)
{
    // Only keys under [update] become servers, in file order. The [tosk] and [other] keys are left
    // out, and a key with an empty value is still listed.
    writeTosk({"[tosk]", "SubSys=zelmora", "exe=zelmora", "[update]",
               QStringLiteral("主服务器=http://main.example/update/"),
               "Empty=", "Backup=http://backup.example/u/", "[other]", "Stray=http://stray/"});
    TForm_Update& f = create();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

    EXPECT_EQ(serverNames(), (QStringList{QStringLiteral("主服务器"), "Empty", "Backup"}));
    // The address box starts with the first server's URL even though no row is selected.
    EXPECT_EQ(f.Edt_url->text(), "http://main.example/update/");
    EXPECT_TRUE(f.ListBox_servers->selectedItems().isEmpty());
    EXPECT_TRUE(dialogs->boxes.empty());

    clickServer(1);
    EXPECT_EQ(f.Edt_url->text(), "");
    clickServer(2);
    EXPECT_EQ(f.Edt_url->text(), "http://backup.example/u/");
    clickServer(0);
    EXPECT_EQ(f.Edt_url->text(), "http://main.example/update/");

    // Every click reads the file anew: a server taken out since the start gives the default.
    writeTosk({"[tosk]", "SubSys=zelmora", "[update]",
               QStringLiteral("主服务器=http://main.example/update/")});
    clickServer(2);
    EXPECT_EQ(f.Edt_url->text(), "http://");
}

TEST_F(WizardWindow, WithoutServersBothStayEmptyAndNothingIsSaid)
{
    struct Case
    {
        const char* name;
        QStringList lines; // empty: no tosk.ini at all
    };
    const Case cases[] = {{"no tosk.ini", {}},
                          {"no section update", {"[tosk]", "SubSys=zelmora", "[updates]", "a=b"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's tosk.ini, so a case without lines runs with no file at all.
        std::remove((folder + "tosk.ini").c_str());
        if (!c.lines.isEmpty())
            writeTosk(c.lines);
        TForm_Update& f = create();
        EXPECT_EQ(f.ListBox_servers->count(), 0);
        EXPECT_EQ(f.Edt_url->text(), "");
        EXPECT_TRUE(dialogs->boxes.empty());
        // The user may still type an address.
        QTest::keyClicks(f.Edt_url, "http://typed/");
        EXPECT_EQ(f.Edt_url->text(), "http://typed/");
    }
}

TEST_F(WizardWindow, StartsOnTheServerChoiceWithItsButtons)
{
    // The web domain appears in brackets in the window title.
    deployment.webDomain = "zelmora.example";
    TForm_Update& f = create();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Zelmora在线升级[zelmora.example]"));
    EXPECT_EQ(f.Notebook_step->currentIndex(), 0);
    EXPECT_FALSE(f.btn_pre->isEnabled());
    EXPECT_TRUE(f.btn_next->isEnabled());
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("下一步"));
    EXPECT_FALSE(f.Button2->isEnabled());
    EXPECT_TRUE(f.session().canInstall());
    // The waits the program keeps: the description's own 5 s of silence within a minute.
    const UpdaterWaits waits;
    EXPECT_EQ(waits.description.readMs, 5000);
    EXPECT_EQ(waits.description.connectMs, 10000);
    EXPECT_EQ(waits.description.totalMs, 60000);
    EXPECT_EQ(waits.download.connectMs, 10000);
    EXPECT_EQ(waits.download.bodySilenceMs, 60000);
    // There must be four icons, each of which renders a non-null 16 by 16 image.
    EXPECT_EQ(f.ImageList.size(), 4);
    for (const QIcon& icon : f.ImageList)
        EXPECT_FALSE(icon.pixmap(16, 16).toImage().isNull());

    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(QApplication::focusWidget(), f.btn_next);
}

TEST_F(WizardWindow, PlacesEveryComponentWhereTheWizardWantsIt)
{
    TForm_Update& f = create();
    struct Place
    {
        QWidget* widget;
        QWidget* parent;
        QRect rect;
    };
    QWidget* page0 = f.Notebook_step->widget(0);
    QWidget* page1 = f.Notebook_step->widget(1);
    // Each rectangle is relative to its parent widget: the list, group box and file table sit on
    // notebook pages, and the address box sits inside the group box.
    const Place places[] = {
        {f.Image1, &f, {12, 12, 115, 229}},
        {f.Notebook_step, &f, {141, 4, 401, 213}},
        {f.ListBox_servers, page0, {10, 32, 380, 134}},
        {f.GroupBox1, page0, {2, 168, 396, 41}},
        {f.Edt_url, f.GroupBox1, {88, 13, 300, 18}},
        {f.ListView_files, page1, {16, 26, 369, 139}},
        {f.Gauge_process, page1, {16, 190, 369, 17}},
        {f.btn_pre, &f, {157, 224, 87, 23}},
        {f.btn_next, &f, {252, 224, 87, 23}},
        {f.Button1, &f, {347, 224, 87, 23}},
        {f.Button2, &f, {442, 224, 87, 23}},
        {f.Memo1, &f, {10, 259, 528, 144}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        EXPECT_EQ(p.widget->parentWidget(), p.parent);
        EXPECT_EQ(p.widget->geometry(), p.rect);
    }
    EXPECT_EQ(f.Label1->pos(), QPoint(8, 12));
    EXPECT_EQ(f.Label2->pos(), QPoint(12, 18));
    EXPECT_EQ(f.Label3->pos(), QPoint(16, 8));
    EXPECT_EQ(f.Label4->pos(), QPoint(18, 171));
    EXPECT_EQ(f.size(), QSize(549, 411));
    // Columns 1 and 2 of the file table have fixed widths of 130 and 68.
    EXPECT_EQ(f.ListView_files->horizontalHeader()->sectionSize(1), 130);
    EXPECT_EQ(f.ListView_files->horizontalHeader()->sectionSize(2), 68);
}

TEST_F(WizardWindow, EveryLogEntryIsFollowedByAnEmptyLine)
{
    TForm_Update& f = create();
    // Each abort click logs its entry followed by an empty line. Two clicks therefore give four
    // blocks: entry, blank, entry, and the empty block after the final newline.
    f.Button2Click();
    f.Button2Click();
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("已中断下载;\n\n已中断下载;\n"));
    EXPECT_EQ(f.Memo1->document()->blockCount(), 4);
}

TEST_F(WizardWindow, BackAfterAPassAbortsAndClearsCanInstall)
{
    TForm_Update& f = create();
    // As a finished pass leaves the wizard: page 1, the abort button disabled.
    f.Notebook_step->setCurrentIndex(1);
    f.btn_next->setText(QStringLiteral("完成升级"));
    ASSERT_TRUE(f.btn_pre->isEnabled());
    ASSERT_FALSE(f.Button2->isEnabled());

    // Back from page 1 logs the abort, clears canInstall and restores the first page's button
    // states.
    QTest::mouseClick(f.btn_pre, Qt::LeftButton);

    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("已中断下载;\n"));
    EXPECT_FALSE(f.session().canInstall());
    EXPECT_EQ(f.Notebook_step->currentIndex(), 0);
    EXPECT_FALSE(f.btn_pre->isEnabled());
    EXPECT_EQ(f.btn_next->text(), QStringLiteral("下一步"));
    EXPECT_TRUE(f.btn_next->isEnabled());
}

TEST_F(WizardWindow, LogButtonTogglesTheHeightAndActivationShortensIt)
{
    TForm_Update& f = create();
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // 280 is the short outer height; the log button switches to 438, where Memo1's bottom lies
    // inside the window.
    EXPECT_EQ(f.outerHeight(), 280);

    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_EQ(f.outerHeight(), 438);
    EXPECT_TRUE(f.Memo1->geometry().bottom() < f.height());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_EQ(f.outerHeight(), 280);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_EQ(f.outerHeight(), 438);

    // Another window takes the activation; coming back shortens the wizard again.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Losing activation keeps the tall height; only regaining it shortens the window.
    EXPECT_EQ(f.outerHeight(), 438);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(f.outerHeight(), 280);

    // Any height but the short one gives the short one.
    f.setOuterHeight(300);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_EQ(f.outerHeight(), 280);
}

} // namespace
