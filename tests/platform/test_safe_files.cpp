#include "safe_files.h"

#include "file_bytes.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every path below a folder with its kind and bytes: what a test compares before and after.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            seen[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            seen[name] = "folder";
        else
            seen[name] = readBytes(entry.path().string());
    }
    return seen;
}

bool isLink(const std::string& path)
{
    return fs::is_symlink(fs::symlink_status(path));
}

// A folder of ours beside an outside folder that a link below ours points into.
class SafeFilesBelow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ours = root + "ours";
        outside = root + "outside";
        fs::create_directories(ours);
        fs::create_directories(outside);
        writeBytes(outside + "/a.html", "outside bytes");
    }

    QTemporaryDir dir;
    std::string root, ours, outside;
};

enum class Planted {
    Nothing,      // no link: the operation does its work
    FileLink,     // the file's own name is a link to an outside file
    FolderLink,   // a folder on the way is a link to the outside folder
    DanglingLink, // the file's own name is a link to an outside name that does not exist
    HardLink,     // the file's own name is another name of an outside file
};

// Plants the case's link; returns the path below ours that the operation is given.
std::string plant(Planted planted, const std::string& ours, const std::string& outside)
{
    switch (planted) {
    case Planted::Nothing:
        fs::create_directories(ours + "/sub");
        writeBytes(ours + "/sub/a.html", "our bytes");
        return "sub/a.html";
    case Planted::FileLink:
        fs::create_directories(ours + "/sub");
        fs::create_symlink(outside + "/a.html", ours + "/sub/a.html");
        return "sub/a.html";
    case Planted::FolderLink:
        fs::create_directory_symlink(outside, ours + "/sub");
        return "sub/a.html";
    case Planted::DanglingLink:
        fs::create_directories(ours + "/sub");
        fs::create_symlink(outside + "/missing.html", ours + "/sub/a.html");
        return "sub/a.html";
    case Planted::HardLink:
        fs::create_directories(ours + "/sub");
        fs::create_hard_link(outside + "/a.html", ours + "/sub/a.html");
        return "sub/a.html";
    }
    return {};
}

struct Site
{
    const char* name;
    // Runs the operation on path below folder; true when it reports success.
    std::function<bool(const std::string& folder, const std::string& path)> run;
    // What the site reports for Nothing, FileLink, FolderLink, DanglingLink, HardLink.
    bool succeeds[5];
    // For the cases it succeeds in, what then stands at the path below ours: the bytes of a
    // regular file, "folder", or "gone".
    const char* result;
};

bool writeThrough(const std::string& folder, const std::string& path, int flags)
{
    const FileDescriptor fd = SafeFiles::openBelow(folder, path, flags);
    return fd && ::write(fd.get(), "new", 3) == 3;
}

TEST_F(SafeFilesBelow, NoOperationFollowsALinkBelowTheFolder)
{
    const Site sites[] = {
        {"open to append",
         [](const std::string& f, const std::string& p) {
             return writeThrough(f, p, O_WRONLY | O_CREAT | O_APPEND);
         },
         {true, true, false, true, true},
         nullptr},
        {"open to truncate",
         [](const std::string& f, const std::string& p) {
             return writeThrough(f, p, O_WRONLY | O_CREAT | O_TRUNC);
         },
         {true, true, false, true, true},
         "new"},
        {"open to read",
         [](const std::string& f, const std::string& p) {
             return static_cast<bool>(SafeFiles::openBelow(f, p, O_RDONLY));
         },
         {true, false, false, false, true},
         nullptr},
        {"make folders",
         [](const std::string& f, const std::string& p) {
             return SafeFiles::makeFoldersBelow(f, p + "/deeper/file.txt");
         },
         // A regular file where a folder goes stays and fails; a link there gives way.
         {false, true, true, true, false},
         "folder"},
        {"remove",
         [](const std::string& f, const std::string& p) { return SafeFiles::removeBelow(f, p); },
         {true, true, false, true, true},
         "gone"},
        {"remove empty folders",
         [](const std::string& f, const std::string& p) {
             SafeFiles::removeEmptyFoldersBelow(f, p + "/file.txt");
             return true;
         },
         {true, true, true, true, true},
         nullptr},
        {"copy into place",
         [this](const std::string& f, const std::string& p) {
             writeBytes(root + "source", "copied");
             int source = ::open((root + "source").c_str(), O_RDONLY);
             bool ok = SafeFiles::copyReplaceBelow(source, f, p);
             ::close(source);
             return ok;
         },
         {true, true, false, true, true},
         "copied"},
    };
    const Planted cases[] = {Planted::Nothing, Planted::FileLink, Planted::FolderLink,
                             Planted::DanglingLink, Planted::HardLink};
    for (const Site& site : sites) {
        for (Planted planted : cases) {
            SCOPED_TRACE(std::string(site.name) + ", case " +
                         std::to_string(static_cast<int>(planted)));
            fs::remove_all(ours);
            fs::create_directories(ours);
            const std::string path = plant(planted, ours, outside);
            const auto outsideBefore = snapshot(outside);

            const bool succeeded = site.run(ours, path);

            EXPECT_EQ(succeeded, site.succeeds[static_cast<int>(planted)]);
            EXPECT_EQ(snapshot(outside), outsideBefore);
            EXPECT_FALSE(fs::exists(outside + "/missing.html"));
            const std::string target = ours + "/" + path;
            if (succeeded && site.result && planted != Planted::Nothing) {
                const std::string expected = site.result;
                if (expected == "gone")
                    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
                else if (expected == "folder")
                    EXPECT_TRUE(fs::is_directory(fs::symlink_status(target)));
                else
                    EXPECT_EQ(readBytes(target), expected);
            }
            // A link that an operation did not remove is still the link it was; nothing is
            // written through it.
            if (!succeeded && planted == Planted::FolderLink) {
                EXPECT_TRUE(isLink(ours + "/sub"));
            }
        }
    }
}

TEST_F(SafeFilesBelow, OpensOnlyRegularFilesAndAppendsWhereAsked)
{
    fs::create_directories(ours + "/folder");
    ASSERT_EQ(::mkfifo((ours + "/pipe").c_str(), 0600), 0);
    // Neither a folder nor a pipe is opened, and the pipe does not hold the open.
    EXPECT_EQ(SafeFiles::openBelow(ours, "folder", O_WRONLY | O_CREAT).get(), -1);
    EXPECT_EQ(SafeFiles::openBelow(ours, "pipe", O_WRONLY | O_CREAT).get(), -1);
    EXPECT_EQ(SafeFiles::openBelow(ours, "../outside/a.html", O_RDONLY).get(), -1);

    writeBytes(ours + "/log", "one ");
    FileDescriptor fd = SafeFiles::openBelow(ours, "log", O_WRONLY | O_APPEND);
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(::write(fd.get(), "two", 3), 3);
    // The descriptor blocks again: the non-blocking open is no lasting flag.
    EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(fd.close());
    EXPECT_EQ(readBytes(ours + "/log"), "one two");
}

TEST_F(SafeFilesBelow, TheFolderItselfMayBeALinkItsOwnerMade)
{
    fs::create_directory_symlink(outside, root + "linked");
    EXPECT_TRUE(SafeFiles::makeFoldersBelow(root + "linked", "new/file.txt"));
    EXPECT_TRUE(fs::is_directory(outside + "/new"));
    writeBytes(root + "source", "copied");
    int source = ::open((root + "source").c_str(), O_RDONLY);
    EXPECT_TRUE(SafeFiles::copyReplaceBelow(source, root + "linked", "new/file.txt"));
    ::close(source);
    EXPECT_EQ(readBytes(outside + "/new/file.txt"), "copied");
}

TEST_F(SafeFilesBelow, ACopyStoppedBeforeItsRenameLeavesTheOldFileAndItsCopyIsFoundAfter)
{
    writeBytes(ours + "/z.bin", "old");
    writeBytes(ours + "/.z.bin.keep", "not one of ours: the suffix is too short");
    writeBytes(ours + "/.other.bin.AbC123", "a copy for another file");
    writeBytes(root + "source", "new");
    ASSERT_EQ(::chmod((root + "source").c_str(), 0750), 0);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "source").c_str(), times, 0), 0);
    int source = ::open((root + "source").c_str(), O_RDONLY);
    std::map<std::string, std::string> beforeRename;
    ASSERT_TRUE(
        SafeFiles::copyReplaceBelow(source, ours, "z.bin", [&] { beforeRename = snapshot(ours); }));
    ::close(source);
    EXPECT_EQ(beforeRename.at("z.bin"), "old");
    ASSERT_EQ(beforeRename.size(), 4u);
    EXPECT_EQ(readBytes(ours + "/z.bin"), "new");
    struct stat st
    {
    };
    ASSERT_EQ(::stat((ours + "/z.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    // The copy as a crash before the rename would leave it.
    std::string copy;
    for (const auto& [name, bytes] : beforeRename)
        if (name.rfind(".z.bin.", 0) == 0 && name != ".z.bin.keep")
            copy = name;
    ASSERT_FALSE(copy.empty());
    writeBytes(ours + "/" + copy, "half");
    SafeFiles::removeCopiesLeftBelow(ours, "z.bin");
    EXPECT_FALSE(fs::exists(ours + "/" + copy));
    EXPECT_TRUE(fs::exists(ours + "/.z.bin.keep"));
    EXPECT_TRUE(fs::exists(ours + "/.other.bin.AbC123"));
    EXPECT_EQ(readBytes(ours + "/z.bin"), "new");
}

} // namespace
