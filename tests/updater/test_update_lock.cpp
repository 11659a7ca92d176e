#include "update_lock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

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

} // namespace
