// The installation driven through the wizard: its log, boxes and buttons. It ends the program (a
// terminate request of the application object), so these tests never run the message loop.
#include "update_fixture.h"

#include "gui/application.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

class Installation : public UpdateWizard
{
protected:
    void SetUp() override
    {
        UpdateWizard::SetUp();
        // An earlier test of this process installed: no loop ran to take its terminate request.
        if (Application::instance()->terminated())
            Application::instance()->run();
    }

    // A pass that ends ready to install, then the press that installs.
    void passAndInstall()
    {
        create();
        pressNext();
        ASSERT_EQ(form->btn_next->text(), QStringLiteral("完成升级"));
        pressNext();
    }
};

TEST_F(Installation, BacksUpReplacesAndStartsTheProgramKeepingItRunnable)
{
    install("zelmora", elf("old player"), base, 0755);
    install("data.txt", "old data", base, 0640);
    writeBytes(app + "backup/data.txt.bak", "an older backup");
    const std::string description =
        offer({{"zelmora", dateText(base.addSecs(2)), elf("new player"), {}},
               {"data.txt", dateText(base.addSecs(2)), "new data", {}},
               {"helper", "", elf("new helper"), {}},
               {"readme.txt", "", "new readme", {}}});
    passAndInstall();

    EXPECT_EQ(readBytes(app + "backup/zelmora.bak"), elf("old player"));
    EXPECT_EQ(readBytes(app + "backup/data.txt.bak"), "old data");
    EXPECT_EQ(readBytes(app + "zelmora"), elf("new player"));
    EXPECT_EQ(readBytes(app + "data.txt"), "new data");
    EXPECT_EQ(readBytes(app + "helper"), elf("new helper"));
    EXPECT_EQ(readBytes(app + "readme.txt"), "new readme");
    // A replaced file keeps its permissions; a new program can run, a new text cannot.
    EXPECT_EQ(modeOf(app + "zelmora"), 0755u);
    EXPECT_EQ(modeOf(app + "data.txt"), 0640u);
    EXPECT_EQ(modeOf(app + "helper"), 0755u);
    EXPECT_EQ(modeOf(app + "readme.txt"), 0644u);
    for (const char* name : {"zelmora", "data.txt", "helper", "readme.txt"})
        EXPECT_FALSE(exists(app + "update/" + name)) << name;
    EXPECT_EQ(readBytes(app + "update/update.ini"), description + "\r\n");

    EXPECT_EQ(opened, (std::vector<std::string>{"zelmora"}));
    EXPECT_TRUE(Application::instance()->terminated());
    EXPECT_EQ(form->btn_next->text(), QStringLiteral("复制新文件.."));
    EXPECT_FALSE(form->btn_next->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(Installation, KeepsOutEveryFileThatIsNotThePublishersWhole)
{
    install("cut.exe", "installed cut", base);
    install("changed.exe", "installed changed", base);
    install("same.txt", "installed same", base);
    const std::string whole(20000, 'w');
    offer({{"cut.exe", dateText(base.addSecs(2)), whole, {}},
           {"changed.exe", dateText(base.addSecs(2)), "published", {}},
           {"same.txt", dateText(base), "never fetched", {}}});
    // The connection ends in the middle of the body: the part stays in update/.
    serveFirstPartThenClose("/update/cut.exe", whole, 5000);
    create();
    pressNext();
    ASSERT_EQ(stateImage(0), 2);
    ASSERT_EQ(std::filesystem::file_size(app + "update/cut.exe"), 5000u);
    ASSERT_EQ(stateImage(1), 1);
    // Changed in update/ after the pass verified it.
    writeBytes(app + "update/changed.exe", "tampered");
    ASSERT_EQ(form->btn_next->text(), QStringLiteral("完成升级"));
    form->Memo1->clear();
    pressNext();

    EXPECT_EQ(readBytes(app + "cut.exe"), "installed cut");
    EXPECT_EQ(readBytes(app + "changed.exe"), "installed changed");
    EXPECT_EQ(readBytes(app + "same.txt"), "installed same");
    // The entry with the red cross keeps its part for the next pass to resume.
    EXPECT_EQ(readBytes(app + "update/cut.exe"), whole.substr(0, 5000));
    EXPECT_FALSE(exists(app + "update/changed.exe"));
    // Refused files are marked in the list and the log; without the two files nothing is
    // installed, nor backed up, and the wizard offers to fetch them.
    EXPECT_EQ(stateImage(0), 2);
    EXPECT_EQ(stateImage(1), 2);
    EXPECT_EQ(log(), QStringLiteral("changed.exe文件未通过发布者签名校验，不予安装\n\n"
                                    "cut.exe文件没有下载完成并通过校验，升级缺少此文件\n\n"
                                    "changed.exe文件没有下载完成并通过校验，升级缺少此文件\n\n"
                                    "升级文件不全，没有替换任何文件；请按“继续下载”下载缺少的文件"
                                    "\n"));
    EXPECT_TRUE(std::filesystem::is_empty(app + "backup"));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].text,
              QStringLiteral("以下文件没有下载完成并通过校验，没有替换任何文件：\ncut.exe\n"
                             "changed.exe\n请按“继续下载”下载这些文件。"));
    EXPECT_EQ(form->btn_next->text(), QStringLiteral("继续下载"));
    EXPECT_TRUE(form->btn_next->isEnabled());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(Application::instance()->terminated());
    EXPECT_FALSE(form->session().installFailed());
}

TEST_F(Installation, AReleaseWithAFileCutOffIsInstalledOnlyOnceItIsWhole)
{
    struct Case
    {
        const char* name;
        // The entries whose body the server cuts off mid-way.
        std::vector<std::size_t> cut;
        // The caption after the pass: 完成升级 while no abort cleared the way, but never after a
        // pass that delivered none of the files it needed.
        const char* caption;
    };
    const Case cases[] = {
        {"a file in the middle", {1}, "完成升级"},
        {"the last file", {2}, "完成升级"},
        {"every file", {0, 1, 2}, "继续下载"},
    };
    const std::string big(30000, 'b');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(app + "update");
        std::filesystem::create_directories(app + "update");
        std::filesystem::remove_all(app + "backup");
        std::filesystem::create_directories(app + "backup");
        std::filesystem::remove(app + "new.txt");
        install("zelmora", elf("old player"), base, 0755);
        install("big.bin", "old big", base);
        opened.clear();
        dialogs->boxes.clear();
        const std::vector<UpdateFile> release = {
            {"zelmora", dateText(base.addSecs(1)), elf("new player"), {}, {}},
            {"big.bin", dateText(base.addSecs(2)), big, {}, {}},
            {"new.txt", "", "new text", {}, {}}};
        offer(release);
        for (std::size_t i : c.cut) {
            const std::string& bytes = release[i].bytes;
            serveFirstPartThenClose("/update/" + release[i].name, bytes, bytes.size() / 2);
        }
        create();
        pressNext();
        for (std::size_t i : c.cut)
            EXPECT_EQ(stateImage(static_cast<int>(i)), 2) << i;
        ASSERT_EQ(form->btn_next->text(), QString::fromUtf8(c.caption));
        ASSERT_TRUE(form->btn_next->isEnabled());

        if (form->btn_next->text() == QStringLiteral("完成升级")) {
            pressNext();
            // Nothing replaced, nothing backed up, the program not started: the wizard names the
            // missing files and offers to fetch them.
            EXPECT_EQ(readBytes(app + "zelmora"), elf("old player"));
            EXPECT_EQ(readBytes(app + "big.bin"), "old big");
            EXPECT_FALSE(exists(app + "new.txt"));
            EXPECT_TRUE(std::filesystem::is_empty(app + "backup"));
            EXPECT_TRUE(opened.empty());
            EXPECT_FALSE(Application::instance()->terminated());
            QString named;
            for (std::size_t i : c.cut) {
                const QString name = QString::fromStdString(release[i].name);
                named += name + QLatin1Char('\n');
                EXPECT_TRUE(log().contains(
                    name + QStringLiteral("文件没有下载完成并通过校验，升级缺少此文件\n")))
                    << log().toStdString();
            }
            ASSERT_EQ(dialogs->boxes.size(), 1u);
            EXPECT_EQ(dialogs->boxes[0].text,
                      QStringLiteral("以下文件没有下载完成并通过校验，没有替换任何文件：\n") +
                          named + QStringLiteral("请按“继续下载”下载这些文件。"));
            EXPECT_EQ(form->btn_next->text(), QStringLiteral("继续下载"));
            EXPECT_TRUE(form->btn_next->isEnabled());
        } else {
            EXPECT_TRUE(dialogs->boxes.empty());
        }
        // The files that came, and the halves that did not, wait in update/.
        for (std::size_t i = 0; i < release.size(); ++i) {
            const bool cut = std::find(c.cut.begin(), c.cut.end(), i) != c.cut.end();
            EXPECT_EQ(readBytes(app + "update/" + release[i].name),
                      cut ? release[i].bytes.substr(0, release[i].bytes.size() / 2)
                          : release[i].bytes)
                << i;
        }

        // Served whole again, the next pass fetches the rest and the release goes in whole.
        offer(release);
        pressNext();
        ASSERT_EQ(form->btn_next->text(), QStringLiteral("完成升级"));
        pressNext();
        EXPECT_EQ(readBytes(app + "zelmora"), elf("new player"));
        EXPECT_EQ(readBytes(app + "big.bin"), big);
        EXPECT_EQ(readBytes(app + "new.txt"), "new text");
        EXPECT_EQ(readBytes(app + "backup/big.bin.bak"), "old big");
        EXPECT_EQ(opened, (std::vector<std::string>{"zelmora"}));
        EXPECT_TRUE(Application::instance()->terminated());
        EXPECT_FALSE(form->session().installFailed());
        form.reset();
        // No loop ran to take the installation's terminate request; a run takes it, as the
        // program's loop would.
        Application::instance()->run();
    }
}

TEST_F(Installation, WithoutABackupFolderTheFilesAreInstalledAllTheSame)
{
    std::filesystem::remove_all(app + "backup");
    install("a.dll", "old", base);
    offer({{"a.dll", dateText(base.addSecs(2)), "new", {}}});
    passAndInstall();
    EXPECT_EQ(readBytes(app + "a.dll"), "new");
    EXPECT_FALSE(exists(app + "backup"));
    EXPECT_TRUE(Application::instance()->terminated());
    EXPECT_TRUE(
        log().contains(QStringLiteral("备份目录不存在，不做备份，安装失败时无法恢复原文件")))
        << log().toStdString();
    EXPECT_FALSE(form->session().installFailed());
}

TEST_F(Installation, OpensTheProgramAsWrittenOrNothingAndEndsEitherWay)
{
    struct Case
    {
        const char* name;
        const char* toskLine; // nullptr: no key exe
        std::vector<std::string> opened;
    };
    const Case cases[] = {{"relative", "exe=bin/zelmora", {"bin/zelmora"}},
                          {"empty", "exe=", {}},
                          {"missing", nullptr, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        writeBytes(app + "tosk.ini", std::string("[tosk]\r\nSubSys=zelmora\r\n") +
                                         (c.toskLine ? std::string(c.toskLine) + "\r\n" : "") +
                                         "[update]\r\nlocal=http://127.0.0.1/update/\r\n");
        // A description without files: nothing to copy.
        offer({});
        passAndInstall();
        EXPECT_EQ(opened, c.opened);
        EXPECT_TRUE(Application::instance()->terminated());
        EXPECT_TRUE(std::filesystem::is_empty(app + "backup"));
    }
}

// A failed installation says which file stopped it, restarts the program that now stands and
// makes the updater end with a failure.
void expectFailureReported(const TForm_Update& form, const ScriptedDialogs& dialogs,
                           const std::vector<std::string>& opened, const QString& name)
{
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("升级失败：") + name);
    EXPECT_TRUE(form.session().installFailed());
    EXPECT_EQ(opened, (std::vector<std::string>{"zelmora"}));
    EXPECT_TRUE(Application::instance()->terminated());
}

// The updater's folder on a small file system of its own, which the installation fills.
class FullDisk : public Installation
{
protected:
    void SetUp() override
    {
        Installation::SetUp();
        if (::mount("tmpfs", app.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs on " << app << ": " << std::strerror(errno)
                         << " (needs root)";
        mounted = true;
        std::filesystem::create_directories(app + "update");
        std::filesystem::create_directories(app + "backup");
        writeBytes(app + "tosk.ini", "[tosk]\r\nSubSys=zelmora\r\nexe=zelmora\r\n[update]\r\n"
                                     "local=http://127.0.0.1/update/\r\n");
    }
    void TearDown() override
    {
        form.reset();
        if (mounted)
            ::umount2(app.c_str(), MNT_DETACH);
        Installation::TearDown();
    }
    bool mounted = false;
};

TEST_F(FullDisk, LeavesEveryInstalledFileAsItWasAndSaysSo)
{
    // The two downloads take 600 KiB of the 1 MiB; installing both needs as much again, so the
    // second no longer fits.
    install("zelmora", elf("old player"), base, 0755);
    install("data.bin", "old data", base);
    const std::string player = elf(std::string(300 * 1024, 'p'));
    const std::string data(300 * 1024, 'd');
    offer({{"zelmora", dateText(base.addSecs(2)), player, {}},
           {"data.bin", dateText(base.addSecs(2)), data, {}}});
    passAndInstall();

    EXPECT_EQ(readBytes(app + "zelmora"), elf("old player"));
    EXPECT_EQ(readBytes(app + "data.bin"), "old data");
    EXPECT_EQ(modeOf(app + "zelmora"), 0755u);
    // The verified downloads stay for the next try.
    EXPECT_EQ(readBytes(app + "update/zelmora"), player);
    EXPECT_EQ(readBytes(app + "update/data.bin"), data);
    EXPECT_TRUE(log().contains(QStringLiteral("data.bin文件所需的磁盘空间不足，不予安装")))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("已安装的文件均保持升级前的状态")));
    expectFailureReported(*form, *dialogs, opened, QStringLiteral("data.bin"));
}

TEST_F(Installation, AFailedBackupReplacesNothing)
{
    install("a.txt", "old a", base);
    std::filesystem::create_directories(app + "sub");
    install("sub/b.txt", "old b", base);
    // The backup of sub\b.txt needs the folder backup/sub, which a file stands in the way of.
    writeBytes(app + "backup/sub", "not a folder");
    offer({{"a.txt", dateText(base.addSecs(2)), "new a", {}},
           {"sub\\b.txt", dateText(base.addSecs(2)), "new b", {}}});
    passAndInstall();

    EXPECT_EQ(readBytes(app + "a.txt"), "old a");
    EXPECT_EQ(readBytes(app + "sub/b.txt"), "old b");
    EXPECT_EQ(readBytes(app + "update/a.txt"), "new a");
    EXPECT_EQ(readBytes(app + "update/sub/b.txt"), "new b");
    EXPECT_TRUE(log().contains(QStringLiteral("sub\\b.txt文件的目录无法创建，不予安装")))
        << log().toStdString();
    expectFailureReported(*form, *dialogs, opened, QStringLiteral("sub\\b.txt"));
}

TEST_F(Installation, AFailedReplacementPutsBackTheFilesReplacedBeforeIt)
{
    install("a.txt", "old a", base, 0640);
    // A folder stands where the update puts the file c.txt: it cannot be replaced.
    std::filesystem::create_directories(app + "c.txt");
    offer({{"a.txt", dateText(base.addSecs(2)), "new a", {}},
           {"b\\new.txt", "", "new b", {}},
           {"c.txt", "", "new c", {}}});
    passAndInstall();

    EXPECT_EQ(readBytes(app + "a.txt"), "old a");
    EXPECT_EQ(modeOf(app + "a.txt"), 0640u);
    QDateTime restored;
    ASSERT_TRUE(GetFileDateTime(app + "a.txt", restored));
    EXPECT_EQ(restored, base);
    EXPECT_FALSE(exists(app + "b/new.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(app + "c.txt"));
    for (const char* name : {"a.txt", "b/new.txt", "c.txt"})
        EXPECT_TRUE(exists(app + "update/" + name)) << name;
    EXPECT_TRUE(log().contains(QStringLiteral("c.txt文件替换失败"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("已安装的文件均保持升级前的状态")));
    expectFailureReported(*form, *dialogs, opened, QStringLiteral("c.txt"));
}

} // namespace
