/*
 * Tests the platform file helpers inside a fresh temporary folder for each test: the link-safe
 * replacing copy, file removal, whole-buffer writes, bounded whole-file reads and the single-owner
 * file descriptor. Every copy test goes through copyOver, which opens the source itself and hands
 * SafeFiles the target split into folder and name. Each copy test then checks contents, times,
 * modes and the exact folder listing, so a leftover temporary file would show. The write test
 * drives Files::writeAll into a pipe whose writes a one-millisecond timer signal keeps cutting
 * short, and into a full device. The read test checks limits, errno values and how many bytes stay
 * held after a failure.
 */
#include "file_bytes.h"
#include "file_descriptor.h"
#include "files.h"
#include "safe_files.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

// Sets only the modification time, in seconds plus nanoseconds; UTIME_OMIT leaves the access time
// untouched, and a failing utimensat fails the test.
void setMtime(const std::string& path, std::time_t seconds, long nanoseconds = 0)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The result of ::stat is not checked, so a path that cannot be examined yields a zeroed struct;
// callers only compare its fields.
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
    // Opening the source first means a missing or unreadable source fails here, before SafeFiles
    // is given the target at all.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // Splits at the last slash: for a target ".../no-such-folder/target" the folder is
    // ".../no-such-folder" and the name "target".
    const auto slash = target.rfind('/');
    const bool ok =
        SafeFiles::copyReplaceBelow(in, target.substr(0, slash), target.substr(slash + 1));
    ::close(in);
    return ok;
}

// Gives each test its own QTemporaryDir, removed along with the fixture, plus helpers that name
// files inside it and list it.
class FilesTest : public ::testing::Test
{
protected:
    // A temporary folder that could not be made stops the test before any file is written.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string path(const std::string& name) const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    // Lists bare entry names of the test folder, or of another folder when one is given, sorted so
    // they compare against a fixed vector whatever order the directory returns.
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

// The target starts out longer than the source and with mode 0600, so the checks show it was cut
// to the source's 16 bytes and took the source's 0755 mode and its mtime to the nanosecond.
TEST_F(FilesTest, CopyReplacesTheTargetAndKeepsTheSourcesTimeAndMode)
{
    // The explicit length of 16 keeps the embedded NUL and the 0xFF byte that would be lost if the
    // string were built from a C string.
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
    // No temporary file may be left beside the target.
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.exe", "zelmora"}));
}

TEST_F(FilesTest, CopyCreatesAMissingTargetAndCopiesOntoItself)
{
    writeBytes(path("a"), "content");
    setMtime(path("a"), 1600000000);
    ASSERT_TRUE(copyOver(path("a"), path("b")));
    EXPECT_EQ(readBytes(path("b")), "content");
    EXPECT_EQ(statOf(path("b")).st_mtim.tv_sec, 1600000000);

    // Copying a file onto itself must keep its content rather than truncate it to nothing.
    ASSERT_TRUE(copyOver(path("a"), path("a")));
    EXPECT_EQ(readBytes(path("a")), "content");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FilesTest, CopyReplacesARunningProgram)
{
    // Writing into the file of a running program fails (ETXTBSY); the updater replaces those.
    ASSERT_TRUE(copyOver("/bin/sleep", path("running")));
    // The copied sleep program runs from the target path for 30 seconds, so the replacement
    // happens while the file is in use as a running program.
    QProcess program;
    program.start(QString::fromStdString(path("running")), {QStringLiteral("30")});
    ASSERT_TRUE(program.waitForStarted());
    writeBytes(path("new"), "#!/bin/sh\n");
    EXPECT_TRUE(copyOver(path("new"), path("running")));
    EXPECT_EQ(readBytes(path("running")), "#!/bin/sh\n");
    // Killed and awaited so the process does not outlive the test.
    program.kill();
    program.waitForFinished();
}

// Every case must fail and leave the target, the folder and its entry as they were, with no new
// entries anywhere.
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
    // The cases, in order: a missing source, a folder as source, a target in a folder that does
    // not exist, a folder as target, and a target below a regular file.
    for (const auto& c : cases)
        EXPECT_FALSE(copyOver(c.source, c.target)) << c.source << " -> " << c.target;
    EXPECT_EQ(readBytes(path("target")), "old");
    EXPECT_EQ(readBytes(path("folder/inside")), "kept");
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "source", "target"}));
    EXPECT_EQ(entries(path("folder")), std::vector<std::string>{"inside"});
}

// Files::remove refuses a folder, and a second call on an already deleted file reports false.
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

// A pipe whose reader drains it slowly in small reads, while a timer interrupts the writer every
// millisecond: a write into it stops short or fails with EINTR again and again.
class InterruptedPipe
{
public:
    InterruptedPipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        in_ = FileDescriptor(ends[0]);
        out_ = FileDescriptor(ends[1]);
        struct sigaction interrupt
        {
        };
        // An empty handler: the signal exists only to interrupt the blocking write, and sa_flags
        // stays zero because the struct was value-initialized.
        interrupt.sa_handler = [](int) {};
        // Without SA_RESTART: the write returns what it wrote so far.
        ::sigaction(SIGALRM, &interrupt, &old_);
        // The reader blocks SIGALRM for itself, so alarms go to threads that do not block it, such
        // as the one writing; its 512-byte reads keep the pipe filling faster than it drains.
        reader_ = std::thread([this] {
            sigset_t alarm;
            sigemptyset(&alarm);
            sigaddset(&alarm, SIGALRM);
            pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
            char block[512];
            // Reads until end of file, which comes only once the writing end is closed; a read
            // interrupted with EINTR is retried, and any other error ends the loop.
            for (ssize_t n; (n = ::read(in_.get(), block, sizeof block)) != 0;)
                if (n > 0)
                    read_.append(block, static_cast<std::size_t>(n));
                else if (errno != EINTR)
                    break;
        });
        // Interval and first expiry are both 1000 microseconds, so the writer is interrupted every
        // millisecond from the start.
        const itimerval every{{0, 1000}, {0, 1000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    // The destructor runs finish again, so a test that stops early still stops the timer and joins
    // the reader; on a second run the thread is no longer joinable.
    ~InterruptedPipe() { finish(); }
    int writeEnd() const { return out_.get(); }
    // Everything the reader took, once the writing end is closed.
    const std::string& finish()
    {
        // Order matters: the timer is stopped first, closing the write end gives the reader its
        // end of file, and the previous SIGALRM action is restored only after the join.
        const itimerval stop{};
        ::setitimer(ITIMER_REAL, &stop, nullptr);
        out_ = FileDescriptor();
        if (reader_.joinable())
            reader_.join();
        ::sigaction(SIGALRM, &old_, nullptr);
        return read_;
    }

private:
    // old_ holds the SIGALRM action found before the constructor replaced it; read_ is written
    // only by the reader thread until finish joins it.
    FileDescriptor in_, out_;
    struct sigaction old_
    {
    };
    std::thread reader_;
    std::string read_;
};

// A fill that does not repeat with a short period: byte i keeps the low eight bits of i*7 + i/251,
// so byte 1 is 7 and byte 251 is 1758, kept as 222. A write that lost, doubled or reordered a
// block would therefore show.
std::string patternOf(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

// Each case writes the pattern with a single Files::writeAll call and checks its result, then
// either what arrived or the errno of the failure.
TEST_F(FilesTest, WriteAllWritesEveryByteOrFailsWithTheWritesError)
{
    enum class Target { File, InterruptedPipe, FullDevice };
    const struct Case
    {
        const char* name;
        Target target;
        std::size_t size;
        bool written;
        int error; // errno after a failure
    } cases[] = {
        {"a regular file", Target::File, 3 << 20, true, 0},
        {"nothing at all", Target::File, 0, true, 0},
        {"a pipe read slowly, its writes interrupted", Target::InterruptedPipe, 4 << 20, true, 0},
        {"a full device", Target::FullDevice, 100, false, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = patternOf(c.size);
        // Cleared so that an errno left over from earlier cannot match the expected value.
        errno = 0;
        switch (c.target) {
        case Target::File: {
            FileDescriptor fd(
                ::open(path("written").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            ASSERT_TRUE(fd);
            EXPECT_EQ(Files::writeAll(fd.get(), bytes), c.written);
            EXPECT_TRUE(fd.close());
            // Read back after the close; for the zero-byte case this checks that the file is
            // empty.
            EXPECT_EQ(readBytes(path("written")), bytes);
            break;
        }
        case Target::InterruptedPipe: {
            InterruptedPipe pipe;
            ASSERT_GE(pipe.writeEnd(), 0);
            // Four MiB is far more than a pipe holds, so writeAll must keep going through the
            // short writes and EINTR failures that the timer causes.
            EXPECT_EQ(Files::writeAll(pipe.writeEnd(), bytes), c.written);
            // finish closes the writing end and returns everything the reader took, which must be
            // the whole pattern in order.
            EXPECT_EQ(pipe.finish(), bytes);
            break;
        }
        case Target::FullDevice: {
            // Every write to /dev/full fails with ENOSPC, and writeAll must leave that errno in
            // place.
            const FileDescriptor fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
            ASSERT_TRUE(fd);
            EXPECT_EQ(Files::writeAll(fd.get(), bytes), c.written);
            EXPECT_EQ(errno, c.error);
            break;
        }
        }
    }
}

// Reads a 100000-byte file, an empty file, a folder and an empty non-blocking pipe under various
// limits, checking the result, errno and what the output string holds afterwards.
TEST_F(FilesTest, ReadAllReadsToTheEndWithinItsLimit)
{
    const std::string bytes = patternOf(100000);
    writeBytes(path("text"), bytes);
    writeBytes(path("empty"), "");
    int ends[2];
    // The write end stays open in emptyPipeWriter, so a read finds no data rather than end of
    // file, and with O_NONBLOCK it fails with EAGAIN instead of waiting.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const FileDescriptor emptyPipe(ends[0]), emptyPipeWriter(ends[1]);
    const struct Case
    {
        const char* name;
        std::string file; // "" for the empty pipe that no one writes to
        std::size_t limit;
        bool read;
        int error;       // errno after a failure
        std::size_t got; // bytes held afterwards
    } cases[] = {
        {"a file as long as the limit", "text", bytes.size(), true, 0, bytes.size()},
        {"a file shorter than the limit", "text", bytes.size() + 1, true, 0, bytes.size()},
        {"no limit", "text", std::string().max_size(), true, 0, bytes.size()},
        {"a file one byte over the limit", "text", bytes.size() - 1, false, EFBIG, bytes.size()},
        {"a file far over the limit", "text", 10, false, EFBIG, 11},
        {"an empty file", "empty", 0, true, 0, 0},
        {"a folder", ".", 1000, false, EISDIR, 0},
        {"a pipe with nothing in it, opened not to wait", "", 1000, false, EAGAIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pipe case opens nothing and uses the shared pipe end instead.
        const FileDescriptor opened(
            c.file.empty() ? -1 : ::open(path(c.file).c_str(), O_RDONLY | O_CLOEXEC));
        const int fd = c.file.empty() ? emptyPipe.get() : opened.get();
        ASSERT_GE(fd, 0);
        // Starts out non-empty, so the checks show that readAll replaces the string: the folder
        // and pipe cases end up holding nothing.
        std::string got = "left over";
        errno = 0;
        // The over-limit cases show readAll reading one byte past the limit to learn that the file
        // is longer: with a limit of 99999, and with a limit of 10, it ends holding limit + 1
        // bytes.
        EXPECT_EQ(Files::readAll(fd, c.limit, got), c.read);
        if (!c.read) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(got.size(), c.got);
        // Whatever is held must be the file's leading bytes.
        EXPECT_EQ(got, bytes.substr(0, got.size()));
    }
}

// Moving hands the descriptor on and empties the source; replacing the last owner closes it
// without disturbing errno; closing an empty owner fails with EBADF.
TEST(FileDescriptor, OneOwnerClosesItOnceAndKeepsTheFailuresErrno)
{
    const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    FileDescriptor first(raw);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    errno = ENOSPC;
    // Assigning an empty owner closes the descriptor held by third.
    third = FileDescriptor();
    // Closed by the owner going, the failure's errno still there to report.
    EXPECT_EQ(errno, ENOSPC);
    // fcntl failing on the raw number shows the descriptor really was closed.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    EXPECT_FALSE(third.close());
    EXPECT_EQ(errno, EBADF);
}

} // namespace
