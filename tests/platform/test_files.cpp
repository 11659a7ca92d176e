#include "file_bytes.h"
#include "files.h"
#include "safe_files.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace {

void setMtime(const std::string& path, std::time_t seconds, long nanoseconds = 0)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct stat statOf(const std::string& path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    return st;
}

// The updater replaces files with the link-safe copy: source opened, target given below its
// folder.
bool copyOver(const std::string& source, const std::string& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const auto slash = target.rfind('/');
    const bool ok =
        SafeFiles::copyReplaceBelow(in, target.substr(0, slash), target.substr(slash + 1));
    ::close(in);
    return ok;
}

class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string path(const std::string& name) const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    std::vector<std::string> entries(const std::string& folder = {}) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(
                 folder.empty() ? dir.path().toStdString() : folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir;
};

TEST_F(FilesTest, CopyReplacesTheTargetAndKeepsTheSourcesTimeAndMode)
{
    writeBytes(path("new.exe"), std::string("\x7F"
                                            "ELF new build\0\xFF",
                                            16));
    ::chmod(path("new.exe").c_str(), 0755);
    setMtime(path("new.exe"), 1700000001, 123456789);
    writeBytes(path("zelmora"), "old build, longer than the new one");
    ::chmod(path("zelmora").c_str(), 0600);

    ASSERT_TRUE(copyOver(path("new.exe"), path("zelmora")));
    EXPECT_EQ(readBytes(path("zelmora")), readBytes(path("new.exe")));
    auto target = statOf(path("zelmora"));
    EXPECT_EQ(target.st_mtim.tv_sec, 1700000001);
    EXPECT_EQ(target.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(target.st_mode & 07777, 0755u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.exe", "zelmora"}));
}

TEST_F(FilesTest, CopyCreatesAMissingTargetAndCopiesOntoItself)
{
    writeBytes(path("a"), "content");
    setMtime(path("a"), 1600000000);
    ASSERT_TRUE(copyOver(path("a"), path("b")));
    EXPECT_EQ(readBytes(path("b")), "content");
    EXPECT_EQ(statOf(path("b")).st_mtim.tv_sec, 1600000000);

    ASSERT_TRUE(copyOver(path("a"), path("a")));
    EXPECT_EQ(readBytes(path("a")), "content");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FilesTest, CopyReplacesARunningProgram)
{
    // Writing into the file of a running program fails (ETXTBSY); the updater replaces those.
    ASSERT_TRUE(copyOver("/bin/sleep", path("running")));
    QProcess program;
    program.start(QString::fromStdString(path("running")), {QStringLiteral("30")});
    ASSERT_TRUE(program.waitForStarted());
    writeBytes(path("new"), "#!/bin/sh\n");
    EXPECT_TRUE(copyOver(path("new"), path("running")));
    EXPECT_EQ(readBytes(path("running")), "#!/bin/sh\n");
    program.kill();
    program.waitForFinished();
}

TEST_F(FilesTest, FailedCopyLeavesEverythingAsItWas)
{
    writeBytes(path("source"), "new");
    writeBytes(path("target"), "old");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    writeBytes(path("folder/inside"), "kept");
    struct Case
    {
        std::string source, target;
    } cases[] = {
        {path("missing"), path("target")},
        {path("folder"), path("target")},
        {path("source"), path("no-such-folder/target")},
        {path("source"), path("folder")},
        {path("source"), path("target/under-a-file")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(copyOver(c.source, c.target)) << c.source << " -> " << c.target;
    EXPECT_EQ(readBytes(path("target")), "old");
    EXPECT_EQ(readBytes(path("folder/inside")), "kept");
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "source", "target"}));
    EXPECT_EQ(entries(path("folder")), std::vector<std::string>{"inside"});
}

TEST_F(FilesTest, RemoveDeletesFilesOnly)
{
    writeBytes(path("update.exe"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("backup"));
    EXPECT_TRUE(Files::remove(path("update.exe")));
    EXPECT_FALSE(std::filesystem::exists(path("update.exe")));
    EXPECT_FALSE(Files::remove(path("update.exe")));
    EXPECT_FALSE(Files::remove(path("backup")));
    EXPECT_TRUE(std::filesystem::is_directory(path("backup")));
}

} // namespace
