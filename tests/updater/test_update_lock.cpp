#include "update_lock.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(UpdateLock, OneUpdaterAtATimePerProgramFolder)
{
    QTemporaryDir one, other;
    const std::string folder = one.path().toStdString() + "/";
    auto first = std::make_unique<UpdateLock>(folder);
    EXPECT_TRUE(first->held());
    // A lock is the open folder's own, so a second one in the same process is refused as one in
    // another process would be.
    EXPECT_FALSE(UpdateLock(folder).held());
    EXPECT_TRUE(UpdateLock(other.path().toStdString()).held());
    first.reset();
    EXPECT_TRUE(UpdateLock(folder).held());
}

// Whether an updater run by uid (root runs every folder; its owner may be kept from reading it)
// would take the lock of folder: the lock taken in a process of that user's own.
bool heldBy(uid_t uid, const std::string& folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(2);
        ::_exit(UpdateLock(folder).held() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "cannot run as " << uid;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(UpdateLock, NoUpdaterRunsWhereTheLockCannotBeTaken)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    // Tests run as root, who reads any folder: the folder's owner is then another user.
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    struct Case
    {
        const char* name;
        std::string folder;
        mode_t mode;
    };
    const Case cases[] = {
        {"a folder its owner may write but not read", root + "unreadable/", 0333},
        {"a folder its owner may neither read nor write", root + "closed/", 0},
        {"a file where the folder should be", root + "file", 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder.back() == '/')
            std::filesystem::create_directory(c.folder);
        else
            close(::open(c.folder.c_str(), O_WRONLY | O_CREAT, 0644));
        ASSERT_EQ(::chown(c.folder.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(c.folder.c_str(), c.mode), 0);
        EXPECT_FALSE(heldBy(owner, c.folder));
    }
    // The same user in a folder it may read: one updater at a time, as ever.
    ASSERT_EQ(::chmod((root + "unreadable/").c_str(), 0755), 0);
    EXPECT_TRUE(heldBy(owner, root + "unreadable/"));
}

} // namespace
