// An installation cut off at each of its points, as a crash cuts it off (a child process ends at
// the point without any clean-up), then the recovery of the next start: the program folder holds
// one release, and no copy of ours is left.
#include "file_bytes.h"
#include "install_journal.h"
#include "installation.h"
#include "publisher_key.h"
#include "update_entry.h"
#include "update_pages.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Bytes as a failure message shows them: short ones whole, long ones by their length and digest.
std::string shown(const std::string& bytes)
{
    if (bytes.size() <= 40)
        return bytes;
    return std::to_string(bytes.size()) + " bytes #" +
           std::to_string(std::hash<std::string>{}(bytes));
}

// The files below folder with their bytes, leaving out the folders named in skip.
Files filesBelow(const std::string& folder, const std::vector<std::string>& skip = {})
{
    Files files;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory())
            files[name] = shown(readBytes(it->path().string()));
    }
    return files;
}

class InstallRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = dir.path().toStdString() + "/app/";
        fs::create_directories(app + "update");
        fs::create_directories(app + "backup");
        for (const auto& [name, bytes] : oldRelease)
            writeBytes(app + name, bytes);
        std::string description;
        for (const auto& [name, bytes] : downloads) {
            fs::create_directories(fs::path(app + "update/" + name).parent_path());
            writeBytes(app + "update/" + name, bytes);
            UpdateEntry entry;
            entry.name = name;
            entry.path = name;
            entry.size = bytes.size();
            entry.signature = testPublisherSignature(name, "", bytes);
            description += "[" + name + "]\r\nsize=" + std::to_string(bytes.size()) +
                           "\r\nsignature=" + entry.signature + "\r\n";
            entries.push_back(entry);
        }
        // Named by the description, with nothing downloaded: only backed up.
        UpdateEntry kept;
        kept.name = kept.path.emplace("keep.txt");
        entries.push_back(kept);
        writeBytes(app + "update/update.ini", description);
    }

    // Installs in a child process that ends at once when the installation reaches point after
    // done files of its step.
    void crashAt(InstallPoint point, std::size_t done)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installEntries(entries, app, key, {}, [=](InstallPoint p, std::size_t d) {
                if (p == point && d == done)
                    ::_exit(0);
            });
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the point was never reached";
    }

    static Files shownAll(Files files)
    {
        for (auto& [name, bytes] : files)
            bytes = shown(bytes);
        return files;
    }
    Files programFolder() const { return filesBelow(app, {"update", "backup"}); }

    const Files oldRelease{
        {"a.bin", "old a"}, {"z.bin", std::string(300000, 'z')}, {"keep.txt", "kept"}};
    const Files downloads{{"a.bin", "new a"},
                          {"sub/n.txt", "a new file in a new folder"},
                          {"z.bin", std::string(400000, 'Z')}};
    Files newRelease() const
    {
        Files files = oldRelease;
        for (const auto& [name, bytes] : downloads)
            files[name] = bytes;
        return shownAll(files);
    }

    QTemporaryDir dir;
    std::string app;
    std::vector<UpdateEntry> entries;
    const PublisherKey key{testPublisherKey()};
};

TEST_F(InstallRecovery, TheNextStartLeavesOneReleaseAndNoCopyOfOurs)
{
    struct Case
    {
        const char* name;
        InstallPoint point;
        std::size_t done;
        bool newRelease;
    };
    const Case cases[] = {
        {"during the first backup", InstallPoint::BackupCopied, 0, false},
        {"during the second backup", InstallPoint::BackupCopied, 1, false},
        {"before the first replacement", InstallPoint::Replacing, 0, true},
        {"during the first replacement", InstallPoint::ReplacementCopied, 0, true},
        {"between the replacements", InstallPoint::ReplacementCopied, 1, true},
        {"during the last replacement", InstallPoint::ReplacementCopied, 2, true},
        {"after the replacements", InstallPoint::Replaced, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(app);
        entries.clear();
        SetUp();
        crashAt(c.point, c.done);
        const Files cutOff = filesBelow(app);

        recoverInstallation(app, key);

        EXPECT_EQ(programFolder(), c.newRelease ? newRelease() : shownAll(oldRelease))
            << "before the recovery: " << cutOff.size() << " files";
        for (const auto& [name, bytes] : filesBelow(app))
            EXPECT_NE(fs::path(name).filename().string()[0], '.') << name;
        EXPECT_FALSE(fs::exists(app + "update/" + InstallJournal::FileName));
        if (c.newRelease)
            EXPECT_EQ(filesBelow(app + "update").size(), 1u) << "only update.ini stays";
        else
            EXPECT_EQ(readBytes(app + "update/z.bin"), downloads.at("z.bin"));
        // A second start finds nothing left to do.
        const Files recovered = filesBelow(app);
        recoverInstallation(app, key);
        EXPECT_EQ(filesBelow(app), recovered);
    }
}

TEST_F(InstallRecovery, ADownloadChangedBeforeTheNextStartPutsTheOldReleaseBack)
{
    crashAt(InstallPoint::ReplacementCopied, 1);
    writeBytes(app + "update/z.bin", "changed after the crash");
    recoverInstallation(app, key);
    EXPECT_EQ(programFolder(), shownAll(oldRelease));
    EXPECT_FALSE(fs::exists(app + "sub/n.txt"));
    EXPECT_FALSE(fs::exists(app + "update/" + InstallJournal::FileName));
}

TEST_F(InstallRecovery, WithoutBackupsTheNewReleaseIsFinished)
{
    fs::remove_all(app + "backup");
    crashAt(InstallPoint::ReplacementCopied, 1);
    recoverInstallation(app, key);
    EXPECT_EQ(programFolder(), newRelease());
    EXPECT_FALSE(fs::exists(app + "backup"));
}

TEST(InstallJournalRecord, ReadsBackWhatWasWrittenAndOnlyWholeLines)
{
    QTemporaryDir dir;
    const std::string update = dir.path().toStdString();
    InstallJournal::Record record;
    record.backedUp = true;
    record.items = {{"plain.bin", true, true},
                    {"with space/and%percent\ttab.txt", true, false},
                    {"backed/only.txt", false, true}};
    {
        InstallJournal journal(update, record);
        auto read = InstallJournal::read(update);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->backedUp);
        EXPECT_EQ(read->stage, InstallJournal::Stage::Backup);
        ASSERT_EQ(read->items.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read->items[i].path, record.items[i].path);
            EXPECT_EQ(read->items[i].replaced, record.items[i].replaced);
            EXPECT_EQ(read->items[i].existed, record.items[i].existed);
        }
        journal.reach(InstallJournal::Stage::Replacement);
        EXPECT_EQ(InstallJournal::read(update)->stage, InstallJournal::Stage::Replacement);
    }
    const std::string path = update + "/" + InstallJournal::FileName;
    const std::string whole = readBytes(path);
    // A stage line cut off by a crash is a stage not reached.
    writeBytes(path, whole + "stage do");
    EXPECT_EQ(InstallJournal::read(update)->stage, InstallJournal::Stage::Replacement);
    // A list cut off: nothing was changed yet; the record goes.
    writeBytes(path, whole.substr(0, whole.find("backup ")));
    EXPECT_FALSE(InstallJournal::read(update));
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
