// Whatever someone who may write update/ and backup/ plants where the updater writes (another
// name of an outside file, a pipe, a folder, a link), every write of the updater's stays in its
// own files: an outside file keeps its bytes and its time, and no open waits.
#include "session_fixture.h"

#include <array>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum class Planted {
    HardLink,     // another name of the outside file
    Pipe,         // a named pipe that no one reads or writes
    Folder,       // a folder holding another name of the outside file and a link out
    SymbolicLink, // a link to the outside file
};
constexpr std::array AllPlanted = {Planted::HardLink, Planted::Pipe, Planted::Folder,
                                   Planted::SymbolicLink};

const char* plantedName(Planted planted)
{
    switch (planted) {
    case Planted::HardLink:
        return "hard link";
    case Planted::Pipe:
        return "pipe";
    case Planted::Folder:
        return "folder";
    case Planted::SymbolicLink:
        return "symbolic link";
    }
    return "";
}

class PlantedFiles : public UpdateSessionTest
{
protected:
    void SetUp() override
    {
        UpdateSessionTest::SetUp();
        outside = root + "outside/";
        canary = outside + "canary.txt";
    }

    void plant(Planted planted, const std::string& where) const
    {
        switch (planted) {
        case Planted::HardLink:
            ASSERT_EQ(::link(canary.c_str(), where.c_str()), 0) << where;
            break;
        case Planted::Pipe:
            ASSERT_EQ(::mkfifo(where.c_str(), 0644), 0) << where;
            break;
        case Planted::Folder:
            fs::create_directory(where);
            ASSERT_EQ(::link(canary.c_str(), (where + "/inner.txt").c_str()), 0);
            fs::create_directory_symlink(outside, where + "/out");
            break;
        case Planted::SymbolicLink:
            fs::create_symlink(canary, where);
            break;
        }
        // Older than the release: at an installed file's name it counts as out of date. (The
        // outside file's own time is older still, and it must not change.)
        if (planted == Planted::HardLink)
            return;
        const timespec times[2] = {{base.toSecsSinceEpoch(), 0}, {base.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, where.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    static timespec modified(const std::string& path)
    {
        struct stat st
        {
        };
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mtim;
    }

    std::string outside;
    std::string canary;
};

TEST_F(PlantedFiles, NoWriteLeavesTheUpdatersFilesAndNoOpenWaits)
{
    // What becomes of the entry message1.html.
    enum Outcome {
        Installed, // the installation goes through
        Fails,     // the installation fails at that entry
        Kept,      // the installed file stays as it was
    };
    struct Operation
    {
        const char* name;
        // Below app/: where the thing is planted.
        const char* where;
        // Per planted thing, in the order of AllPlanted.
        std::array<Outcome, 4> outcome;
        // Planted between the pass and the installation, else before the pass.
        bool afterPass = false;
    };
    // Each of the updater's own files below update/ and backup/ is whatever stood at its name
    // replaced; an installed file's name is the program folder's, where only a link or another
    // name gives way and anything else fails that entry. A download that is no longer one of the
    // updater's own files when the installation comes is no download.
    const Operation operations[] = {
        {"the download appended to",
         "update/message1.html",
         {Installed, Installed, Installed, Installed}},
        {"the download stamped and copied", "update/message1.html", {Kept, Kept, Kept, Kept}, true},
        {"the saved description",
         "update/update.ini",
         {Installed, Installed, Installed, Installed}},
        {"the installation's journal",
         "update/install.journal",
         {Installed, Installed, Installed, Installed}},
        {"the backup", "backup/message1.html.bak", {Installed, Installed, Installed, Installed}},
        {"the installed file", "message1.html", {Installed, Fails, Fails, Installed}},
    };
    const std::string notice = "the release's notice, longer than the installed one";
    const std::string page = "<html>a page the program folder does not have yet</html>";
    for (const Operation& operation : operations) {
        for (std::size_t p = 0; p < AllPlanted.size(); ++p) {
            const Planted planted = AllPlanted[p];
            SCOPED_TRACE(std::string(operation.name) + " as a " + plantedName(planted));
            session.reset();
            fs::remove_all(outside);
            fs::remove_all(app + "update");
            fs::remove_all(app + "backup");
            fs::remove_all(app + "pages");
            fs::remove_all(app + "message1.html");
            fs::create_directories(outside);
            fs::create_directories(app + "update");
            fs::create_directories(app + "backup");
            // The release's own bytes: a download that shares them still verifies.
            writeBytes(canary, notice);
            const timespec canaryTime = {1000000000, 0};
            const timespec times[2] = {canaryTime, canaryTime};
            ASSERT_EQ(::utimensat(AT_FDCWD, canary.c_str(), times, 0), 0);
            install("message1.html", "old notice", base);
            offer({{"pages\\a.html", dateText(base.addSecs(2)), page, {}, {}},
                   {"message1.html", dateText(base.addSecs(2)), notice, {}, {}}});
            const std::string where = app + operation.where;
            if (operation.where == std::string("message1.html"))
                fs::remove(where);
            if (!operation.afterPass)
                plant(planted, where);

            create();
            EXPECT_NO_THROW(pass());
            EXPECT_EQ(mark(1), EntryMark::Downloaded) << observer->log().toStdString();
            if (operation.afterPass) {
                fs::remove(where);
                plant(planted, where);
            }
            ASSERT_TRUE(session->canInstall());
            const InstallOutcome outcome = session->install();

            EXPECT_EQ(readBytes(canary), notice);
            const timespec after = modified(canary);
            EXPECT_EQ(after.tv_sec, canaryTime.tv_sec);
            EXPECT_EQ(after.tv_nsec, canaryTime.tv_nsec);
            EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);
            if (operation.outcome[p] == Fails) {
                EXPECT_TRUE(outcome.failed());
                EXPECT_EQ(outcome.failedEntry, 1u);
                EXPECT_FALSE(exists(app + "pages/a.html"));
                continue;
            }
            if (operation.outcome[p] == Kept) {
                EXPECT_EQ(readBytes(app + "message1.html"), "old notice");
                continue;
            }
            EXPECT_FALSE(outcome.failed()) << static_cast<int>(outcome.failure);
            EXPECT_EQ(readBytes(app + "message1.html"), notice);
            EXPECT_EQ(readBytes(app + "pages/a.html"), page);
            EXPECT_FALSE(exists(app + "update/install.journal"));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(app + "update/update.ini")));
            EXPECT_FALSE(exists(app + "update/message1.html"));
            // What the backup holds is what stood at the installed file's name.
            const std::string backup = app + "backup/message1.html.bak";
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
            if (operation.where == std::string("message1.html"))
                EXPECT_EQ(readBytes(backup), notice);
            else
                EXPECT_EQ(readBytes(backup), "old notice");
        }
    }
}

} // namespace
