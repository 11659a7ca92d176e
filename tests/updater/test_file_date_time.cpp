// The installed file's date as the pass compares it with the description's date.
#include "download_pass.h"
#include "file_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

void setMtime(const std::string& path, std::time_t seconds, long nanoseconds = 0)
{
    // utimensat takes the access time first and the modification time second. UTIME_OMIT leaves
    // the access time alone, so only the mtime the test controls changes.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Sets TZ for one scope; the POSIX rule needs no zone files.
class ScopedTimeZone
{
public:
    // Calling tzset after setenv makes the C library's local-time conversions use the new rule at
    // once; the destructor repeats it after restoring.
    explicit ScopedTimeZone(const char* tz)
    {
        // Remembers any earlier TZ for the destructor to put back; when there was none, the
        // destructor unsets TZ instead of leaving the test's zone behind.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

class FileDateTime : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    // Turns GetFileDateTime's bool-plus-out-parameter result into an optional, which is nullopt
    // when the call reports failure.
    std::optional<QDateTime> dateOf(const char* name) const
    {
        QDateTime t;
        if (!GetFileDateTime(path(name), t))
            return std::nullopt;
        return t;
    }

    QTemporaryDir dir;
};

TEST_F(FileDateTime, IsLocalTimeOnTheTwoSecondGrid)
{
    // Eight hours east of UTC, so a time in UTC would show.
    ScopedTimeZone tz("CST-8");
    // The case times are offsets from 06:07:00 UTC, which read as 14:07 in CST-8. Seconds round
    // down to even: +33 s and +33.999999999 s both give 14:07:32, +34 s plus 1 ns gives 14:07:34,
    // and +59 s gives 14:07:58.
    const std::time_t utc =
        QDateTime(QDate(2024, 3, 10), QTime(6, 7, 0), Qt::UTC).toSecsSinceEpoch();
    struct Case
    {
        std::time_t seconds;
        long nanoseconds;
        QTime expected;
    } cases[] = {
        {utc + 32, 0, QTime(14, 7, 32)},         {utc + 33, 0, QTime(14, 7, 32)},
        {utc + 33, 999999999, QTime(14, 7, 32)}, {utc + 34, 1, QTime(14, 7, 34)},
        {utc + 59, 0, QTime(14, 7, 58)},
    };
    writeBytes(path("zelmora"), "x");
    for (const auto& c : cases) {
        setMtime(path("zelmora"), c.seconds, c.nanoseconds);
        auto age = dateOf("zelmora");
        ASSERT_TRUE(age.has_value()) << c.seconds;
        EXPECT_EQ(*age, QDateTime(QDate(2024, 3, 10), c.expected)) << c.seconds;
        EXPECT_EQ(age->time(), c.expected) << c.seconds;
    }
}

TEST_F(FileDateTime, NoneForAFolderAMissingFileOrATimeBefore1980)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("update"));
    EXPECT_FALSE(dateOf("update").has_value());
    EXPECT_FALSE(dateOf("missing").has_value());
    EXPECT_FALSE(dateOf("missing/under").has_value());

    writeBytes(path("old"), "x");
    // A date in 1979 yields no time. A date of 1980-01-02 at 12:00:01 comes back as 12:00:00, with
    // the odd second dropped to the even grid.
    setMtime(path("old"), QDateTime(QDate(1979, 12, 31), QTime(12, 0)).toSecsSinceEpoch());
    EXPECT_FALSE(dateOf("old").has_value());
    setMtime(path("old"), QDateTime(QDate(1980, 1, 2), QTime(12, 0, 1)).toSecsSinceEpoch());
    EXPECT_EQ(dateOf("old"), QDateTime(QDate(1980, 1, 2), QTime(12, 0)));
}

} // namespace
