/*
 * Wraps POSIX file calls so that callers get plain results: stat failures become false or size 0,
 * and folders are created step by step below an existing base. writeAll and readAll loop over
 * write and read, retrying after EINTR and setting errno themselves for a write that takes nothing
 * or a file longer than the limit.
 */
#include "files.h"

#include "safe_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

bool remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t sizeOf(const std::string& path)
{
    struct stat st
    {
    };
    // A failed stat gives 0, the same as an empty file.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool makeSubfolders(const std::string& base, const std::string& path)
{
    if (!isFolder(base))
        return false;
    std::string folder = base;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // Each pass adds one step up to its slash: for "a/b/c.txt" it makes base/a/ then base/a/b/,
    // and the last step, the file's name, is never created.
    for (std::size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string parent = folder;
        folder += path.substr(start, slash + 1 - start);
        if (::mkdir(folder.c_str(), 0755) == 0)
            // A file renamed into the new folder later lasts only with the folder's own name.
            SafeFiles::flushFolder(parent);
        else if (errno != EEXIST)
            return false;
        // An existing path accepted through EEXIST may be a file, which fails here.
        if (!isFolder(folder))
            return false;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // Without this a write that takes nothing would repeat forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool readAll(int fd, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    char buffer[16384];
    for (;;) {
        // One byte more than may come shows a longer file without reading its rest.
        const std::size_t left = limit - bytes.size();
        // With limit 10 it asks for 11 bytes, and an eleventh arriving fails with EFBIG; with
        // limit 0 it asks for one.
        const ssize_t n = ::read(fd, buffer, left < sizeof buffer ? left + 1 : sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > limit) {
            errno = EFBIG;
            return false;
        }
    }
}

} // namespace Files
