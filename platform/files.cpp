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
