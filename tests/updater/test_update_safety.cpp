// The updater writes only where it means to and fetches only what can verify: links planted in
// update/, entries without a signature, a stale partial left by an earlier release, and the space
// check of an installation that installs nothing.
#include "session_fixture.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace fs = std::filesystem;

namespace {

class UpdateSafety : public UpdateSessionTest
{
protected:
    // A pass that may install, then the installation.
    InstallOutcome passAndInstall()
    {
        create();
        pass();
        EXPECT_TRUE(session->canInstall());
        return session->install();
    }
    QString log() const { return observer->log(); }
    // The requests other than the description's.
    std::vector<std::string> fileRequests() const
    {
        std::vector<std::string> paths;
        for (const std::string& p : requestedPaths())
            if (p != "GET /update/zelmora.htm")
                paths.push_back(p);
        return paths;
    }
    std::string outside(const std::string& name) const { return root + "outside/" + name; }
};

TEST_F(UpdateSafety, ALinkInUpdateLeadsNoWriteOrDeletionOutside)
{
    struct Case
    {
        const char* name;
        // Plants the link below update/.
        std::function<void(const std::string& app, const std::string& outside)> plant;
        const char* outsideFile;
    };
    const Case cases[] = {
        // A folder link: the outside a.html is shorter than the release's, so a download that
        // followed the link would resume into it, refuse the result and delete it.
        {"folder on the way",
         [](const std::string& app, const std::string& out) {
             fs::create_directory_symlink(out, app + "update/pages");
         },
         "a.html"},
        // A file link at the download's own name: the server's bytes would be appended to it.
        {"the download's name",
         [](const std::string& app, const std::string& out) {
             fs::create_symlink(out + "message1.html", app + "update/message1.html");
         },
         "message1.html"},
        // A link at the saved description's name: it would be overwritten with the description.
        {"the saved description",
         [](const std::string& app, const std::string& out) {
             fs::create_symlink(out + "update.ini", app + "update/update.ini");
         },
         "update.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "outside");
        fs::remove_all(app + "update");
        fs::create_directories(app + "update");
        fs::create_directories(root + "outside");
        fs::remove(app + "pages/a.html");
        fs::remove(app + "message1.html");
        writeBytes(outside("a.html"), "<p>outside");
        writeBytes(outside("message1.html"), "outside notice");
        writeBytes(outside("update.ini"), "outside settings");
        const std::string a = "<html>the release's own page, longer than the outside one</html>";
        offer({{"pages\\a.html", "", a, {}}, {"message1.html", "", "new notice", {}}});
        c.plant(app, root + "outside/");

        const InstallOutcome outcome = passAndInstall();

        EXPECT_EQ(readBytes(outside("a.html")), "<p>outside");
        EXPECT_EQ(readBytes(outside("message1.html")), "outside notice");
        EXPECT_EQ(readBytes(outside("update.ini")), "outside settings");
        EXPECT_EQ(std::distance(fs::directory_iterator(root + "outside"), {}), 3);
        // The links were stale files of update/: the release came in their place.
        EXPECT_EQ(readBytes(app + "pages/a.html"), a);
        EXPECT_EQ(readBytes(app + "message1.html"), "new notice");
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(app + "update/update.ini")));
        EXPECT_FALSE(outcome.failed()) << log().toStdString();
    }
}

TEST_F(UpdateSafety, AnEntryThatCannotVerifyIsNeverFetched)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> signature;
        std::optional<std::string> size;
        bool keyless = false;
    };
    const Case cases[] = {
        {"only a date", "", ""},
        {"no signature", "", std::nullopt},
        {"no size", std::nullopt, ""},
        {"a size that is no number", std::nullopt, "12a"},
        {"a size past the longest download", std::nullopt, "2147483648"},
        {"a signature too short", "abcd", std::nullopt},
        {"a signature that is no hexadecimal", std::string(128, 'g'), std::nullopt},
        {"a build without the publisher's key", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(app + "update");
        fs::create_directories(app + "update");
        publisherKey = c.keyless ? "" : testPublisherKey();
        offer({{"deep\\er\\file.bin", "", std::string(100000, 'x'), c.signature, c.size}});
        service.clearRequests();
        create();
        pass();

        EXPECT_TRUE(fileRequests().empty()) << fileRequests().front();
        // No folder, no file: only the saved description.
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(app + "update"), {}), 1);
        EXPECT_EQ(mark(0), EntryMark::Failed);
        EXPECT_FALSE(observer->rows.at(0).refused);
        EXPECT_EQ(log(), QStringLiteral("deep\\er\\file.bin文件没有发布者签名，不予下载\n"));
        // Nothing to install: the installation has nothing to refuse and nothing to fail.
        ASSERT_TRUE(session->canInstall());
        const InstallOutcome outcome = session->install();
        EXPECT_FALSE(fs::exists(app + "deep"));
        EXPECT_FALSE(outcome.failed());
        EXPECT_TRUE(outcome.refused.empty());
    }
}

TEST_F(UpdateSafety, AnEntryWhereTheUpdaterKeepsItsOwnFilesIsNeverFetched)
{
    install("message1.html", "old notice", base);
    const std::string later = dateText(base.addSecs(2));
    // Signed by the publisher all the same: the names alone keep them out.
    const std::vector<std::string> own = {"install.journal", "update.ini", "update\\big1.bin",
                                          "Backup\\message1.html.bak", ".\\install.journal"};
    std::vector<UpdateFile> files;
    for (const std::string& name : own)
        files.push_back({name, later, "published as " + name, {}, {}});
    files.push_back({"message1.html", later, "new notice", {}, {}});
    offer(files);
    const InstallOutcome outcome = passAndInstall();

    for (const std::string& request : fileRequests())
        EXPECT_TRUE(request.ends_with(" /update/message1.html")) << request;
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(mark(i), EntryMark::Failed) << own[i];
        EXPECT_EQ(observer->downloads.entries.at(i).toStdString(),
                  own[i] + "文件的路径为升级程序自用，不予下载");
    }
    EXPECT_FALSE(outcome.failed());
    EXPECT_EQ(readBytes(app + "message1.html"), "new notice");
    EXPECT_EQ(readBytes(app + "backup/message1.html.bak"), "old notice");
    EXPECT_TRUE(readBytes(app + "update/update.ini").starts_with("[install.journal]"));
    for (const char* installed :
         {"install.journal", "update.ini", "update/big1.bin", "update/update/big1.bin", "Backup"})
        EXPECT_FALSE(fs::exists(app + installed)) << installed;
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(app + "update"), {}), 1);
}

TEST_F(UpdateSafety, AStalePartIsFetchedWholeOnceMoreAndInstalled)
{
    install("big.bin", "installed big", base);
    const std::string whole = std::string(1 << 20, 'n') + std::string(1 << 20, 'N');
    // An aborted pass of an earlier release left 1 MiB of other bytes.
    writeBytes(app + "update/big.bin", std::string(1 << 20, 'o'));
    offer({{"big.bin", dateText(base.addSecs(2)), whole, {}}});
    const InstallOutcome outcome = passAndInstall();

    std::vector<std::string> ranges;
    for (const TestService::Request& r : service.requests())
        if (r.method == "GET" && r.path() == "/update/big.bin")
            ranges.push_back(r.header("Range").value_or(""));
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=1048576-", "bytes=0-"}));
    EXPECT_EQ(readBytes(app + "big.bin"), whole);
    EXPECT_EQ(mark(0), EntryMark::Downloaded);
    EXPECT_FALSE(observer->rows.at(0).refused);
    EXPECT_TRUE(outcome.refused.empty());
    EXPECT_FALSE(outcome.failed());
}

TEST_F(UpdateSafety, OnlyAWholeFileThatFailsIsRefused)
{
    install("bad.bin", "installed bad", base);
    const std::string published(50000, 'p');
    offer(
        {{"bad.bin", dateText(base.addSecs(2)), published,
          testPublisherSignature("bad.bin", dateText(base.addSecs(2)), std::string(50000, 'q'))}});
    create();
    pass();
    std::size_t gets = 0;
    for (const TestService::Request& r : service.requests())
        gets += r.method == "GET" && r.path() == "/update/bad.bin";
    EXPECT_EQ(gets, 1u);
    EXPECT_TRUE(observer->rows.at(0).refused);
    EXPECT_FALSE(exists(app + "update/bad.bin"));
}

// The updater's folder on a small file system of its own.
class SmallDisk : public UpdateSafety
{
protected:
    void SetUp() override
    {
        UpdateSafety::SetUp();
        if (::mount("tmpfs", app.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs on " << app << ": " << std::strerror(errno)
                         << " (needs root)";
        mounted = true;
        fs::create_directories(app + "update");
        fs::create_directories(app + "backup");
        writeBytes(app + "tosk.ini", "[tosk]\r\nSubSys=zelmora\r\nexe=zelmora\r\n[update]\r\n"
                                     "local=http://127.0.0.1/update/\r\n");
    }
    void TearDown() override
    {
        session.reset();
        if (mounted)
            ::umount2(app.c_str(), MNT_DETACH);
        UpdateSafety::TearDown();
    }
    bool mounted = false;
};

TEST_F(SmallDisk, AnInstallationOfNothingNeedsNoSpace)
{
    // Backing up the two installed files would take more than the free space; with every entry
    // red-crossed nothing is replaced, so nothing needs backing up.
    install("one.bin", std::string(400 * 1024, '1'), base);
    install("two.bin", std::string(400 * 1024, '2'), base);
    offer({{"one.bin", dateText(base.addSecs(2)), "new one", std::string("")},
           {"two.bin", dateText(base.addSecs(2)), "new two", std::string("")}});
    const InstallOutcome outcome = passAndInstall();
    EXPECT_EQ(mark(0), EntryMark::Failed);
    EXPECT_EQ(mark(1), EntryMark::Failed);
    EXPECT_NE(outcome.failure, InstallFailure::Space);
    EXPECT_FALSE(outcome.failed());
    EXPECT_EQ(readBytes(app + "one.bin"), std::string(400 * 1024, '1'));
}

} // namespace
