#include "update_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

UpdateLock::UpdateLock(const std::string& appPath)
{
    // Close-on-exec: the program started after the installation must not keep the lock.
    fd_ = FileDescriptor(::open(appPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_)
        return;
    int result;
    do
        result = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    held_ = result == 0;
}
