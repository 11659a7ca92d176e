#include "files.h"

#include "safe_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool copyContent(int from, int to)
{
    char buffer[65536];
    for (;;) {
        auto n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        const char* p = buffer;
        while (n > 0) {
            auto w = ::write(to, p, static_cast<std::size_t>(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            p += w;
            n -= w;
        }
    }
}

} // namespace

namespace Files {

bool copyReplace(const std::string& source, const std::string& target)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return false;
    }
    // The copy is made beside the target and renamed over it: the target is never seen half
    // written, and a running program can be replaced (writing into its file would fail).
    auto slash = target.rfind('/');
    auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temp = target.substr(0, nameStart) + "." + target.substr(nameStart) + ".XXXXXX";
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    // Flushed before the rename and the folder after it: after a crash the target is the old
    // file or the whole new one, never a name for blocks that were not written yet.
    bool ok = copyContent(in, out) && ::fchmod(out, st.st_mode & 07777) == 0 &&
              ::futimens(out, times) == 0 && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return SafeFiles::flushFolder(nameStart == 0 ? std::string(".")
                                                     : target.substr(0, nameStart));
    ::unlink(temp.c_str());
    return false;
}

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
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool makeSubfolders(const std::string& base, const std::string& path)
{
    if (!isFolder(base))
        return false;
    std::string folder = base;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    for (std::size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string parent = folder;
        folder += path.substr(start, slash + 1 - start);
        if (::mkdir(folder.c_str(), 0755) == 0)
            // A file renamed into the new folder later lasts only with the folder's own name.
            SafeFiles::flushFolder(parent);
        else if (errno != EEXIST)
            return false;
        if (!isFolder(folder))
            return false;
    }
    return true;
}

} // namespace Files
