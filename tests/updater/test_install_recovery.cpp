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
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <sys/stat.h>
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
        description += "[keep.txt]\r\n";
        writeBytes(app + "update/update.ini", description);
    }

    // Installs in a child process that ends at once when the installation reaches point after
    // done files of its step.
    void crashAt(InstallPoint point, std::size_t done)
    {
        inChildUntil(point, done, [this](const InstallHook& hook) {
            installEntries(entries, app, key, {}, hook);
        });
    }
    // The same for the recovery at the next start.
    void crashRecoveryAt(InstallPoint point, std::size_t done)
    {
        inChildUntil(point, done, [this](const InstallHook& hook) {
            recoverInstallation(app, key, hook);
        });
    }
    void inChildUntil(InstallPoint point, std::size_t done,
                      const std::function<void(const InstallHook&)>& run)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            run([=](InstallPoint p, std::size_t d) {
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
    void startAfresh()
    {
        TearDown();
        fs::remove_all(dir.path().toStdString());
        fs::create_directories(dir.path().toStdString());
        entries.clear();
        SetUp();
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

// A recovery cut off in its turn: the start after it still finishes the installation, and one
// that put every new file in place is never undone because its downloads are partly gone.
TEST_F(InstallRecovery, ARecoveryCutOffIsFinishedByTheStartAfterIt)
{
    struct Case
    {
        const char* name;
        InstallPoint installPoint;
        std::size_t installDone;
        InstallPoint recoveryPoint;
        std::size_t recoveryDone;
    };
    const Case cases[] = {
        {"installation while its downloads go", InstallPoint::RemovingDownloads, 1,
         InstallPoint::RemovingDownloads, 1},
        {"recovery between its replacements", InstallPoint::ReplacementCopied, 1,
         InstallPoint::RecoveryCopied, 1},
        {"recovery while its downloads go", InstallPoint::ReplacementCopied, 1,
         InstallPoint::RemovingDownloads, 1},
        {"recovery after its first download went", InstallPoint::Replaced, 3,
         InstallPoint::RemovingDownloads, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        crashAt(c.installPoint, c.installDone);
        if (c.installPoint != InstallPoint::RemovingDownloads) {
            crashRecoveryAt(c.recoveryPoint, c.recoveryDone);
        }

        recoverInstallation(app, key);

        EXPECT_EQ(programFolder(), newRelease());
        EXPECT_FALSE(fs::exists(app + "update/" + InstallJournal::FileName));
        EXPECT_EQ(filesBelow(app + "update"), (Files{{"update.ini", shown(readBytes(
                                                                      app + "update/update.ini"))}}));
        for (const auto& [name, bytes] : filesBelow(app))
            EXPECT_NE(fs::path(name).filename().string()[0], '.') << name;
    }
}

// What the installation and the recovery read back from update/ and backup/ (the journal, the
// saved description, the downloads and the backups) may have been written by anyone who can write
// those folders. Whatever stands there, nothing outside the program folder changes, no file that
// is not an entry of the saved description is touched, and no byte that the publisher did not
// sign or the installation did not back up gets into the program folder.
class RecoveryTrust : public InstallRecovery
{
protected:
    void SetUp() override
    {
        InstallRecovery::SetUp();
        outsideDir = dir.path().toStdString() + "/outside/";
        fs::create_directories(outsideDir);
        writeBytes(outsideDir + "victim.txt", "the victim's own bytes");
        // Names that a hidden copy of ours for the victim or its backup would have.
        writeBytes(outsideDir + ".victim.txt.AbC123", "not a copy of ours");
        writeBytes(outsideDir + ".victim.txt.bak.AbC123", "not a copy of ours either");
        for (const char* name : {"victim.txt", ".victim.txt.AbC123"}) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (outsideDir + name).c_str(), times, 0), 0);
        }
        // The installed player, an entry of the release (not downloaded this time), and the
        // settings, which are none.
        writeBytes(app + "zelmora", "the installed player");
        writeBytes(app + "tosk.ini", "[tosk]\r\nexe=zelmora\r\n");
        const std::string player = "a newer player";
        writeBytes(app + "update/update.ini",
                   readBytes(app + "update/update.ini") + "[zelmora]\r\nsize=" +
                       std::to_string(player.size()) + "\r\nsignature=" +
                       testPublisherSignature("zelmora", "", player) + "\r\n");
        before = programFolder();
    }

    // The outside folder's files with their bytes and modification times.
    std::map<std::string, std::string> outside() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(outsideDir)) {
            struct stat st
            {
            };
            ::stat(e.path().c_str(), &st);
            files[e.path().filename().string()] =
                readBytes(e.path().string()) + " @" + std::to_string(st.st_mtim.tv_sec);
        }
        return files;
    }

    std::string outsideDir;
    Files before;
};

TEST_F(RecoveryTrust, AJournalWrittenByHandTouchesNothingOutsideTheSavedDescriptionsEntries)
{
    struct Case
    {
        const char* name;
        const char* lines;
        // The files that backup/ holds besides the installation's own.
        Files backups;
        // The entries that a recovery would have put back but could not trust a backup for.
        std::vector<std::string> notRestored;
    };
    const Case cases[] = {
        {"a path leading out", "replace new ../outside/victim.txt\n", {}, {}},
        {"a path leading out, escaped", "replace new %2E%2E/outside/victim.txt\n", {}, {}},
        {"a backup leading out", "backup existed ../outside/victim.txt\n", {}, {}},
        {"an absolute path", "replace new /outside/victim.txt\n", {}, {}},
        {"the player as a new file", "replace new zelmora\n", {}, {}},
        {"the settings as a new file", "replace new tosk.ini\n", {}, {}},
        {"a NUL byte", "replace new zelmora%00.txt\n", {}, {}},
        {"a control byte", "replace new zelmora%0A\n", {}, {}},
        {"backups planted for the player and a file of no release",
         "replace existed zelmora\nreplace existed evil.txt\n",
         {{"zelmora.bak", "#!/bin/sh\necho planted\n"}, {"evil.txt.bak", "planted"}},
         {"zelmora"}},
    };
    const std::pair<const char*, const char*> stages[] = {
        {"backup", ""}, {"replacement", "stage replacement\n"}, {"done", "stage done\n"}};
    for (const Case& c : cases) {
        for (const auto& [stageName, stageLine] : stages) {
            SCOPED_TRACE(std::string(c.name) + ", stage " + stageName);
            startAfresh();
            for (const auto& [name, bytes] : c.backups)
                writeBytes(app + "backup/" + name, bytes);
            const std::string journal = std::string("zelmora install journal 1\nbacked up\n") +
                                  c.lines + "end of list\n" + stageLine;
            writeBytes(app + "update/" + InstallJournal::FileName, journal);
            const auto outsideBefore = outside();

            const RecoveryOutcome outcome = recoverInstallation(app, key);

            EXPECT_EQ(outside(), outsideBefore);
            EXPECT_EQ(programFolder(), before);
            EXPECT_FALSE(fs::exists(app + "evil.txt"));
            EXPECT_FALSE(fs::exists(app + "update/" + InstallJournal::FileName));
            EXPECT_EQ(outcome.notRestored,
                      std::string(stageName) == "replacement" ? c.notRestored
                                                              : std::vector<std::string>{});
        }
    }
}

TEST_F(RecoveryTrust, OnlyTheBytesCheckedAndBackedUpArePutInPlace)
{
    const std::string unsigned_ = "unsigned bytes";
    struct Case
    {
        const char* name;
        // What happens to update/ and backup/ after the installation checked the downloads and
        // made the backups, before the first replacement.
        std::function<void(const std::string& app)> meanwhile;
        // Whether the installation is cut off there and left to the recovery.
        bool crash;
        Files expected;
        std::vector<std::string> notRestored;
    };
    auto renameOver = [&](const std::string& app, const std::string& name) {
        writeBytes(app + "update/planted", unsigned_);
        fs::rename(app + "update/planted", app + "update/" + name);
    };
    Files oldOnes = shownAll(oldRelease);
    oldOnes["zelmora"] = "the installed player";
    oldOnes["tosk.ini"] = "[tosk]\r\nexe=zelmora\r\n";
    Files aReplaced = oldOnes;
    aReplaced["a.bin"] = "new a";
    const Case cases[] = {
        {"a download renamed over", [&](const std::string& a) { renameOver(a, "z.bin"); }, false,
         oldOnes, {}},
        {"a download written over in place",
         [&](const std::string& a) {
             std::ofstream(a + "update/z.bin", std::ios::binary | std::ios::in) << unsigned_;
         },
         false, oldOnes, {}},
        {"a download renamed over, then a crash",
         [&](const std::string& a) { renameOver(a, "z.bin"); }, true, oldOnes, {}},
        {"a backup changed, then a download missing",
         [&](const std::string& a) {
             writeBytes(a + "backup/a.bin.bak", unsigned_);
             fs::remove(a + "update/z.bin");
         },
         false, aReplaced, {"a.bin"}},
        {"a backup changed, then a download missing and a crash",
         [&](const std::string& a) {
             writeBytes(a + "backup/a.bin.bak", unsigned_);
             fs::remove(a + "update/z.bin");
         },
         true, aReplaced, {"a.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        const auto outsideBefore = outside();
        std::vector<std::string> notRestored;
        if (c.crash) {
            // The first replacement stands when the crash comes.
            crashAt(InstallPoint::ReplacementCopied, 1);
            c.meanwhile(app);
            notRestored = recoverInstallation(app, key).notRestored;
        } else {
            bool changed = false;
            const InstallOutcome outcome =
                installEntries(entries, app, key, {}, [&](InstallPoint point, std::size_t done) {
                    if (point == InstallPoint::ReplacementCopied && done == 1 && !changed) {
                        changed = true;
                        c.meanwhile(app);
                    }
                });
            EXPECT_TRUE(outcome.failed());
            for (std::size_t i : outcome.notRestored)
                notRestored.push_back(*entries[i].path);
        }

        EXPECT_EQ(programFolder(), c.expected);
        EXPECT_EQ(notRestored, c.notRestored);
        EXPECT_EQ(outside(), outsideBefore);
        for (const auto& [name, bytes] : filesBelow(app, {"update", "backup"}))
            EXPECT_NE(bytes, unsigned_) << name;
    }
}

TEST(InstallJournalRecord, KeepsEachBackupsDigestAndNothingLongerThanADescriptionCanGive)
{
    QTemporaryDir dir;
    const std::string update = dir.path().toStdString();
    const std::string path = update + "/" + InstallJournal::FileName;
    InstallJournal::Record record;
    record.backedUp = true;
    record.items = {{"a.bin", true, true}, {"b.bin", false, true}};
    InstallJournal::Digest digest;
    digest.size = 5;
    digest.sha256.fill(0xAB);
    {
        InstallJournal journal(update, record);
        journal.backedUp(1, digest);
        journal.reach(InstallJournal::Stage::Replacement);
    }
    const std::string written = readBytes(path);
    // A backup line that names no item of the list, or holds no digest, records nothing.
    writeBytes(path, written + "backup 2 5 " + std::string(64, 'a') + "\nbackup 0 5 " +
                         std::string(63, 'a') + "g\nbackup 0 x " + std::string(64, 'a') + "\n");
    auto read = InstallJournal::read(update);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->stage, InstallJournal::Stage::Replacement);
    EXPECT_FALSE(read->items[0].backup);
    EXPECT_EQ(read->items[1].backup, digest);

    // Longer than any installation writes: the writer refuses it, the reader takes it for damage
    // without reading it.
    record.items.assign(InstallJournal::MaxBytes / 1000, {std::string(900, 'p'), true, true});
    EXPECT_THROW(InstallJournal(update, record), std::runtime_error);
    writeBytes(path, written + std::string(InstallJournal::MaxBytes, '\n'));
    EXPECT_FALSE(InstallJournal::read(update));
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
