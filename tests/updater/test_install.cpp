// The installation ends the program (a terminate request of the application object), so these
// tests never run the message loop.
#include "update_fixture.h"

#include "gui/application.h"

namespace {

using Raw = TestService::RawStep;

const std::string elf(const std::string& rest)
{
    return std::string("\x7f"
                       "ELF",
                       4) +
           rest;
}

class Installation : public UpdateWizard
{
protected:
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
    service.setHandler("/update/cut.exe", [whole](const TestService::Request& r) {
        TestService::Response response;
        if (r.method == "HEAD") {
            response.body = whole;
            return response;
        }
        response.raw = {Raw::send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/"
                                  "20000\r\nContent-Length: 20000\r\n\r\n" +
                                  whole.substr(0, 5000)),
                        Raw::close()};
        return response;
    });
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
    EXPECT_FALSE(exists(app + "update/cut.exe"));
    EXPECT_FALSE(exists(app + "update/changed.exe"));
    // Refused files are marked in the list and the log; the entry without a download only gets
    // its backup.
    EXPECT_EQ(stateImage(0), 2);
    EXPECT_EQ(stateImage(1), 2);
    EXPECT_EQ(log(), QStringLiteral("cut.exe文件未通过发布者签名校验，不予安装\n\n"
                                    "changed.exe文件未通过发布者签名校验，不予安装\n"));
    EXPECT_EQ(readBytes(app + "backup/same.txt.bak"), "installed same");
    EXPECT_EQ(opened, (std::vector<std::string>{"zelmora"}));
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

TEST_F(Installation, NamesOutsideTheFolderAreNeverTouched)
{
    // "update\..\victim.txt" is the installed file's own path, and "..\victim.txt" lies beside
    // the updater's folder.
    writeBytes(app + "victim.txt", "inside");
    writeBytes(root + "victim.txt", "outside");
    offer({{"..\\victim.txt", "", "evil", {}}, {"ok.txt", "", "ok", {}}});
    passAndInstall();
    EXPECT_EQ(readBytes(app + "victim.txt"), "inside");
    EXPECT_EQ(readBytes(root + "victim.txt"), "outside");
    EXPECT_FALSE(exists(app + "victim.txt.bak"));
    EXPECT_EQ(readBytes(app + "ok.txt"), "ok");
}

} // namespace
