#pragma once
#include <cerrno>
#include <unistd.h>
#include <utility>

// An open file descriptor with one owner, closed when it goes. Closing on destruction keeps the
// errno of the call that failed before it, so a caller can still report why it gave up.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        FileDescriptor(std::move(other)).swap(*this);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes now: a file system may report a failed write only at the close. False, with errno
    // set, when that close fails or there was nothing open (EBADF).
    bool close()
    {
        if (fd_ < 0) {
            errno = EBADF;
            return false;
        }
        return ::close(std::exchange(fd_, -1)) == 0;
    }
    void swap(FileDescriptor& other) noexcept { std::swap(fd_, other.fd_); }

private:
    int fd_ = -1;
};
