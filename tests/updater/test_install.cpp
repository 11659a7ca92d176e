// The installation as the session runs it after a pass, against the local update server and real
// files.
#include "files.h"
#include "session_fixture.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

class SessionInstall : public UpdateSessionTest
{
protected:
    // A pass that may install, then the installation and the program's start.
    InstallOutcome passAndInstall()
    {
        create();
        pass();
        EXPECT_TRUE(session->canInstall());
        InstallOutcome outcome = session->install();
        session->startProgram();
        return outcome;
    }
};

TEST_F(SessionInstall, BacksUpReplacesAndStartsTheProgramKeepingItRunnable)
{
    install("zelmora", elf("old player"), base, 0755);
    install("data.txt", "old data", base, 0640);
    writeBytes(app + "backup/data.txt.bak", "an older backup");
    const std::string description =
        offer({{"zelmora", dateText(base.addSecs(2)), elf("new player"), {}},
               {"data.txt", dateText(base.addSecs(2)), "new data", {}},
               {"helper", "", elf("new helper"), {}},
               {"readme.txt", "", "new readme", {}}});
    const InstallOutcome outcome = passAndInstall();

    EXPECT_FALSE(outcome.failed());
    EXPECT_TRUE(outcome.backedUp);
    EXPECT_TRUE(outcome.refused.empty());
    EXPECT_FALSE(session->installFailed());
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
}

TEST_F(SessionInstall, KeepsOutEveryFileThatIsNotThePublishersWhole)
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
    pass();
    ASSERT_EQ(mark(0), EntryMark::Failed);
    ASSERT_EQ(std::filesystem::file_size(app + "update/cut.exe"), 5000u);
    ASSERT_EQ(mark(1), EntryMark::Downloaded);
    // Changed in update/ after the pass verified it.
    writeBytes(app + "update/changed.exe", "tampered");
    ASSERT_TRUE(session->canInstall());
    const InstallOutcome outcome = session->install();

    // Without the two files the release needs, nothing is installed, nor backed up.
    EXPECT_EQ(outcome.failure, InstallFailure::Missing);
    EXPECT_EQ(outcome.missing, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(session->installFailed());
    EXPECT_EQ(readBytes(app + "cut.exe"), "installed cut");
    EXPECT_EQ(readBytes(app + "changed.exe"), "installed changed");
    EXPECT_EQ(readBytes(app + "same.txt"), "installed same");
    // The entry with the red cross keeps its part for the next pass to resume.
    EXPECT_EQ(readBytes(app + "update/cut.exe"), whole.substr(0, 5000));
    EXPECT_FALSE(exists(app + "update/changed.exe"));
    EXPECT_EQ(outcome.refused, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(std::filesystem::is_empty(app + "backup"));
}

TEST_F(SessionInstall, WithoutABackupFolderTheFilesAreInstalledAllTheSame)
{
    std::filesystem::remove_all(app + "backup");
    install("a.dll", "old", base);
    offer({{"a.dll", dateText(base.addSecs(2)), "new", {}}});
    const InstallOutcome outcome = passAndInstall();
    EXPECT_EQ(readBytes(app + "a.dll"), "new");
    EXPECT_FALSE(exists(app + "backup"));
    EXPECT_FALSE(outcome.backedUp);
    EXPECT_FALSE(outcome.failed());
    EXPECT_FALSE(session->installFailed());
}

TEST_F(SessionInstall, StartsTheProgramAsWrittenOrNothing)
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
        EXPECT_FALSE(passAndInstall().failed());
        EXPECT_EQ(opened, c.opened);
        EXPECT_TRUE(std::filesystem::is_empty(app + "backup"));
    }
}

TEST_F(SessionInstall, NamesOutsideTheFolderAreNeverTouched)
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

// The updater's folder on a small file system of its own, which the installation fills.
class SessionFullDisk : public SessionInstall
{
protected:
    void SetUp() override
    {
        SessionInstall::SetUp();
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
        session.reset();
        if (mounted)
            ::umount2(app.c_str(), MNT_DETACH);
        SessionInstall::TearDown();
    }
    bool mounted = false;
};

TEST_F(SessionFullDisk, LeavesEveryInstalledFileAsItWas)
{
    // The two downloads take 600 KiB of the 1 MiB; installing both needs as much again, so the
    // second no longer fits.
    install("zelmora", elf("old player"), base, 0755);
    install("data.bin", "old data", base);
    const std::string player = elf(std::string(300 * 1024, 'p'));
    const std::string data(300 * 1024, 'd');
    offer({{"zelmora", dateText(base.addSecs(2)), player, {}},
           {"data.bin", dateText(base.addSecs(2)), data, {}}});
    const InstallOutcome outcome = passAndInstall();

    EXPECT_EQ(outcome.failure, InstallFailure::Space);
    EXPECT_EQ(outcome.failedEntry, 1u);
    EXPECT_TRUE(outcome.notRestored.empty());
    EXPECT_TRUE(session->installFailed());
    EXPECT_EQ(readBytes(app + "zelmora"), elf("old player"));
    EXPECT_EQ(readBytes(app + "data.bin"), "old data");
    EXPECT_EQ(modeOf(app + "zelmora"), 0755u);
    // The verified downloads stay for the next try.
    EXPECT_EQ(readBytes(app + "update/zelmora"), player);
    EXPECT_EQ(readBytes(app + "update/data.bin"), data);
    EXPECT_EQ(opened, (std::vector<std::string>{"zelmora"}));
}

TEST_F(SessionInstall, AFailedBackupReplacesNothing)
{
    install("a.txt", "old a", base);
    std::filesystem::create_directories(app + "sub");
    install("sub/b.txt", "old b", base);
    // The backup of sub\b.txt needs the folder backup/sub, which a file stands in the way of.
    writeBytes(app + "backup/sub", "not a folder");
    offer({{"a.txt", dateText(base.addSecs(2)), "new a", {}},
           {"sub\\b.txt", dateText(base.addSecs(2)), "new b", {}}});
    const InstallOutcome outcome = passAndInstall();

    EXPECT_EQ(outcome.failure, InstallFailure::Folder);
    EXPECT_EQ(outcome.failedEntry, 1u);
    EXPECT_TRUE(session->installFailed());
    EXPECT_EQ(readBytes(app + "a.txt"), "old a");
    EXPECT_EQ(readBytes(app + "sub/b.txt"), "old b");
    EXPECT_EQ(readBytes(app + "update/a.txt"), "new a");
    EXPECT_EQ(readBytes(app + "update/sub/b.txt"), "new b");
}

TEST_F(SessionInstall, AFailedReplacementPutsBackTheFilesReplacedBeforeIt)
{
    install("a.txt", "old a", base, 0640);
    // A folder stands where the update puts the file c.txt: it cannot be replaced.
    std::filesystem::create_directories(app + "c.txt");
    offer({{"a.txt", dateText(base.addSecs(2)), "new a", {}},
           {"b\\new.txt", "", "new b", {}},
           {"c.txt", "", "new c", {}}});
    const InstallOutcome outcome = passAndInstall();

    EXPECT_EQ(outcome.failure, InstallFailure::Replacement);
    EXPECT_EQ(outcome.failedEntry, 2u);
    EXPECT_TRUE(outcome.notRestored.empty());
    EXPECT_TRUE(session->installFailed());
    EXPECT_EQ(readBytes(app + "a.txt"), "old a");
    EXPECT_EQ(modeOf(app + "a.txt"), 0640u);
    QDateTime restored;
    ASSERT_TRUE(GetFileDateTime(app + "a.txt", restored));
    EXPECT_EQ(restored, base);
    EXPECT_FALSE(exists(app + "b/new.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(app + "c.txt"));
    for (const char* name : {"a.txt", "b/new.txt", "c.txt"})
        EXPECT_TRUE(exists(app + "update/" + name)) << name;
    EXPECT_EQ(opened, (std::vector<std::string>{"zelmora"}));
}

TEST_F(SessionInstall, ARedCrossEntryKeepsItsPartForTheNextPassToResume)
{
    install("big.bin", "installed big", base);
    const std::string whole(20000, 'b');
    const std::vector<UpdateFile> release = {{"big.bin", dateText(base.addSecs(2)), whole, {}, {}},
                                             {"ok.txt", "", "ok", {}, {}}};
    offer(release);
    // The first pass gets 5000 bytes, then the connection ends.
    serveFirstPartThenClose("/update/big.bin", whole, 5000);
    EXPECT_EQ(passAndInstall().missing, (std::vector<std::size_t>{0}));
    EXPECT_EQ(readBytes(app + "big.bin"), "installed big");
    EXPECT_EQ(readBytes(app + "update/big.bin"), whole.substr(0, 5000));
    // Half a release is no release: the file that came waits in update/ for the rest.
    EXPECT_FALSE(exists(app + "ok.txt"));
    EXPECT_EQ(readBytes(app + "update/ok.txt"), "ok");
    EXPECT_FALSE(session->installFailed());

    // The next run of the updater resumes the part and installs the whole release, served as it
    // is.
    offer(release);
    service.clearRequests();
    EXPECT_FALSE(passAndInstall().failed());
    EXPECT_EQ(readBytes(app + "ok.txt"), "ok");
    bool resumed = false;
    for (const TestService::Request& r : service.requests())
        resumed = resumed || (r.method == "GET" && r.path() == "/update/big.bin" &&
                              r.header("Range") == std::optional<std::string>("bytes=5000-"));
    EXPECT_TRUE(resumed);
    EXPECT_EQ(readBytes(app + "big.bin"), whole);
}

TEST_F(SessionInstall, AFileInANewSubfolderIsDelivered)
{
    std::filesystem::create_directories(app + "old");
    install("old/kept.txt", "old kept", base);
    offer({{"new\\deep\\file.txt", "", "new file", {}},
           {"old\\kept.txt", dateText(base.addSecs(2)), "new kept", {}}});
    passAndInstall();

    EXPECT_EQ(readBytes(app + "new/deep/file.txt"), "new file");
    EXPECT_EQ(readBytes(app + "old/kept.txt"), "new kept");
    EXPECT_EQ(readBytes(app + "backup/old/kept.txt.bak"), "old kept");
    EXPECT_FALSE(exists(app + "update/new"));
    EXPECT_FALSE(exists(app + "update/old"));
    EXPECT_FALSE(observer->log().contains(QStringLiteral("服务器连接失败")))
        << observer->log().toStdString();
    EXPECT_FALSE(session->installFailed());
}

TEST_F(SessionInstall, TheFoldersUpdateAndBackupAreNeverCreated)
{
    std::filesystem::remove_all(app + "update");
    EXPECT_FALSE(Files::makeSubfolders(app + "update", "sub/file.txt"));
    EXPECT_FALSE(exists(app + "update"));
    EXPECT_TRUE(Files::makeSubfolders(app + "backup", "a/b/file.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(app + "backup/a/b"));
    EXPECT_FALSE(exists(app + "backup/a/b/file.txt"));
}

TEST_F(SessionInstall, ASecondPassRightAfterAnInstallationFetchesNothing)
{
    // The publisher writes each file's own write time, odd seconds as often as even ones; a
    // clock ahead of this one dates a file later than its download.
    const QDateTime ahead = QDateTime::currentDateTime().addDays(30);
    const QDateTime aheadOdd(ahead.date(), QTime(ahead.time().hour(), ahead.time().minute(), 11));
    struct Case
    {
        const char* name;
        bool installed;
        QDateTime dated;
    };
    const Case cases[] = {
        {"odd.exe", true, base.addSecs(1)},      {"even.exe", true, base.addSecs(2)},
        {"odd-new.txt", false, base.addSecs(3)}, {"even-new.txt", false, base.addSecs(4)},
        {"ahead-odd.dll", true, aheadOdd},
    };
    std::vector<UpdateFile> release;
    for (const Case& c : cases) {
        if (c.installed)
            install(c.name, std::string("old ") + c.name, base);
        release.push_back({c.name, dateText(c.dated), std::string("new ") + c.name, {}, {}});
    }
    offer(release);
    const std::time_t before = std::time(nullptr);
    ASSERT_FALSE(passAndInstall().failed());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(app + c.name), std::string("new ") + c.name);
        // The installed file keeps the time its download was written, unless the description
        // dates it later: then that date, on the next even second.
        struct stat st
        {
        };
        ASSERT_EQ(::stat((app + c.name).c_str(), &st), 0);
        const std::time_t mtime = st.st_mtime;
        if (c.dated.toSecsSinceEpoch() > before) {
            EXPECT_EQ(mtime, c.dated.toSecsSinceEpoch() + 1);
        } else {
            EXPECT_GE(mtime, before);
        }
        if (c.installed) {
            EXPECT_EQ(readBytes(app + "backup/" + c.name + ".bak"), std::string("old ") + c.name);
        }
    }

    service.clearRequests();
    create();
    pass();
    ASSERT_EQ(observer->rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(observer->rows[i].state, EntryState::Current);
        EXPECT_EQ(observer->rows[i].mark, EntryMark::Current);
    }
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"GET /update/zelmora.htm"}));
}

TEST_F(SessionInstall, AnEmptyFileIsDeliveredWithoutARangeRequest)
{
    struct Case
    {
        const char* name;
        // The installed file's bytes; nothing: not installed.
        std::optional<std::string> installed;
        // What an earlier pass left in update/ at its name; nothing: no file.
        std::optional<std::string> left;
        // Another file's signature in place of the empty file's: refused.
        bool signedOtherwise = false;
    };
    const Case cases[] = {
        {"a new empty file", std::nullopt, std::nullopt},
        {"an installed file emptied", "old bytes", std::nullopt},
        {"stale bytes left in update/", "old bytes", "stale"},
        {"a signature of other bytes", "old bytes", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"empty.dat", "b.txt", "update/empty.dat", "update/b.txt"})
            std::filesystem::remove(app + name);
        if (c.installed)
            install("empty.dat", *c.installed, base);
        if (c.left)
            writeBytes(app + "update/empty.dat", *c.left);
        const std::string date = dateText(base.addSecs(2));
        std::optional<std::string> signature;
        if (c.signedOtherwise)
            signature = testPublisherSignature("empty.dat", date, "x");
        offer({{"empty.dat", date, "", signature, {}}, {"b.txt", "", "b", {}, {}}});
        // As a web server answers the range of an empty file: the whole of it, with no
        // Content-Range.
        service.setHandler("/update/empty.dat", [](const TestService::Request&) {
            TestService::Response response;
            response.contentType = "application/octet-stream";
            return response;
        });
        service.clearRequests();
        create();
        pass();

        EXPECT_FALSE(requested("GET /update/empty.dat"));
        if (c.signedOtherwise) {
            EXPECT_TRUE(observer->rows.at(0).refused);
            EXPECT_FALSE(exists(app + "update/empty.dat"));
            EXPECT_EQ(session->install().failure, InstallFailure::Missing);
            EXPECT_EQ(readBytes(app + "empty.dat"), *c.installed);
            continue;
        }
        ASSERT_EQ(mark(0), EntryMark::Downloaded) << observer->log().toStdString();
        EXPECT_TRUE(observer->log().contains(QString::fromStdString(app) +
                                             QStringLiteral("update/empty.dat文件下载完成")));
        ASSERT_FALSE(session->install().failed());
        EXPECT_TRUE(exists(app + "empty.dat"));
        EXPECT_EQ(readBytes(app + "empty.dat"), "");
        EXPECT_EQ(readBytes(app + "b.txt"), "b");
        if (c.installed) {
            EXPECT_EQ(readBytes(app + "backup/empty.dat.bak"), *c.installed);
        }
        EXPECT_FALSE(exists(app + "update/empty.dat"));
    }
}

TEST_F(SessionInstall, AFileDatedInTheFutureIsFetchedOnce)
{
    const QDateTime future = QDateTime::currentDateTime().addDays(30);
    const QDateTime dated(future.date(), QTime(future.time().hour(), future.time().minute(), 10));
    install("f.txt", "old f", base);
    offer({{"f.txt", dateText(dated), "new f", {}}});
    passAndInstall();
    ASSERT_EQ(readBytes(app + "f.txt"), "new f");
    QDateTime installed;
    ASSERT_TRUE(GetFileDateTime(app + "f.txt", installed));
    EXPECT_EQ(installed, dated);

    service.clearRequests();
    create();
    pass();
    EXPECT_EQ(observer->rows.at(0).state, EntryState::Current);
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"GET /update/zelmora.htm"}));
}

} // namespace
