#include "safe_files.h"

#include "files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using Fd = FileDescriptor;

// The steps of a relative path; false for an empty step, ".", ".." or a leading "/".
bool splitSteps(std::string_view path, std::vector<std::string>& steps)
{
    steps.clear();
    if (path.empty())
        return true;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view step = path.substr(start, slash - start);
        if (step.empty() || step == "." || step == "..")
            return false;
        steps.emplace_back(step);
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// The folder part of a relative path and its last step.
std::pair<std::string, std::string> splitName(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

bool isLink(int dir, const std::string& name)
{
    struct stat st
    {
    };
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

Fd openStep(int dir, const std::string& name)
{
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd openFolderFd(const std::string& folder, const std::string& path)
{
    std::vector<std::string> steps;
    if (!splitSteps(path, steps)) {
        errno = EINVAL;
        return Fd();
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& step : steps) {
        if (!dir)
            break;
        Fd next = openStep(dir.get(), step);
        // A link to a folder is refused as ELOOP or ENOTDIR depending on the kernel; say ELOOP.
        if (!next && errno == ENOTDIR && isLink(dir.get(), step))
            errno = ELOOP;
        dir = std::move(next);
    }
    return dir;
}

// The names in the open folder dir but "." and "..".
std::optional<std::vector<std::string>> namesIn(int dir)
{
    Fd listed(::dup(dir));
    DIR* entries = listed ? ::fdopendir(listed.get()) : nullptr;
    if (!entries)
        return std::nullopt;
    listed.release();
    // readdir continues where an earlier listing of the same open folder stopped.
    ::rewinddir(entries);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int err = errno;
    ::closedir(entries);
    errno = err;
    if (err != 0)
        return std::nullopt;
    return names;
}

// Deeper than any folder the updater makes; it bounds the descriptors a removal holds open.
constexpr int MaxRemovalDepth = 64;

// Removes name in dir with all it holds, following no link: a link is removed itself.
bool removeTreeAt(int dir, const std::string& name, int depth = 0)
{
    struct stat st
    {
    };
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
    if (depth >= MaxRemovalDepth) {
        errno = ELOOP;
        return false;
    }
    Fd folder = openStep(dir, name);
    if (!folder)
        return false;
    const std::optional<std::vector<std::string>> names = namesIn(folder.get());
    if (!names)
        return false;
    for (const std::string& inner : *names)
        if (!removeTreeAt(folder.get(), inner, depth + 1))
            return false;
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// A regular file with a single name is one that only its name leads to: writing it changes no
// other file.
bool isSoleRegularFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Clears name in dir for a file of the caller's own: anything there but a regular file with a
// single name is removed.
bool makeWayAt(int dir, const std::string& name)
{
    struct stat st
    {
    };
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (isSoleRegularFile(st))
        return true;
    const bool removed = removeTreeAt(dir, name);
    if (removed)
        ::fsync(dir);
    return removed;
}

// Opens the regular file name in dir, as openBelow describes it.
Fd openFileAt(int dir, const std::string& name, int flags, mode_t mode)
{
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    // Non-blocking for the open only: a pipe planted at the name would hold an open for writing.
    // A truncation waits until the file is known to be a regular one with no other name.
    const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    Fd file(::openat(dir, name.c_str(), openFlags, mode));
    const bool linked = !file && (errno == ELOOP || errno == EMLINK) && isLink(dir, name);
    struct stat st
    {
    };
    if (file && ::fstat(file.get(), &st) != 0)
        return Fd();
    const bool hardLinked = file && writes && S_ISREG(st.st_mode) && st.st_nlink > 1;
    if ((flags & O_CREAT) && (linked || hardLinked)) {
        // The stale file that the link stands for: its name goes, the file it shares stays as
        // it is, and a new file takes the name, never one put there meanwhile.
        file = Fd();
        if (::unlinkat(dir, name.c_str(), 0) != 0)
            return Fd();
        file = Fd(::openat(dir, name.c_str(), openFlags | O_EXCL, mode));
        if (file && ::fstat(file.get(), &st) != 0)
            return Fd();
    }
    if (!file)
        return file;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return Fd();
    }
    if (writes && st.st_nlink > 1) {
        errno = EMLINK;
        return Fd();
    }
    if (writes && (flags & O_TRUNC) && ::ftruncate(file.get(), 0) != 0)
        return Fd();
    const int status = ::fcntl(file.get(), F_GETFL);
    if (!(flags & O_NONBLOCK) &&
        (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0))
        return Fd();
    return file;
}

bool copyContent(int from, int to)
{
    char buffer[65536];
    for (off_t offset = 0;;) {
        auto n = ::pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        offset += n;
        if (!Files::writeAll(to, std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
    }
}

constexpr std::string_view CopyNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t CopyNameSuffix = 6;

// ".<name>.XXXXXX": hidden, and named after the file it will replace.
std::string copyName(const std::string& name)
{
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, CopyNameChars.size() - 1);
    std::string copy = "." + name + ".";
    for (std::size_t i = 0; i < CopyNameSuffix; ++i)
        copy += CopyNameChars[pick(random)];
    return copy;
}

// The name of the file that candidate is a copy of; nothing when it is no copy's name.
std::optional<std::string_view> copiedName(std::string_view candidate)
{
    if (candidate.size() < CopyNameSuffix + 3 || candidate[0] != '.')
        return std::nullopt;
    const std::size_t dot = candidate.size() - CopyNameSuffix - 1;
    if (candidate[dot] != '.' ||
        candidate.substr(dot + 1).find_first_not_of(CopyNameChars) != std::string_view::npos)
        return std::nullopt;
    return candidate.substr(1, dot - 1);
}

// Removes the hidden copies of the files named names in the folder at folderPart below folder,
// reading the folder once.
void removeCopiesIn(const std::string& folder, const std::string& folderPart,
                    const std::unordered_set<std::string>& names)
{
    Fd dir = openFolderFd(folder, folderPart);
    if (!dir)
        return;
    Fd listed(::dup(dir.get()));
    DIR* entries = listed ? ::fdopendir(listed.get()) : nullptr;
    if (!entries)
        return;
    listed.release();
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(entries))
        if (auto name = copiedName(entry->d_name); name && names.count(std::string(*name)))
            left.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const std::string& copy : left) {
        struct stat st
        {
        };
        if (::fstatat(dir.get(), copy.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(st.st_mode))
            ::unlinkat(dir.get(), copy.c_str(), 0);
    }
    if (!left.empty())
        ::fsync(dir.get());
}

// The folder that holds the file at path below folder, opened, and the file's name in it; no folder
// when it cannot be opened, or (EINVAL) when path names no file.
std::pair<Fd, std::string> openHolder(const std::string& folder, const std::string& path)
{
    auto [folderPart, name] = splitName(path);
    if (name.empty()) {
        errno = EINVAL;
        return {};
    }
    return {openFolderFd(folder, folderPart), std::move(name)};
}

} // namespace

namespace SafeFiles {

FileDescriptor openBelow(const std::string& folder, const std::string& path, int flags, mode_t mode)
{
    const auto [dir, name] = openHolder(folder, path);
    if (!dir)
        return {};
    return openFileAt(dir.get(), name, flags, mode);
}

bool makeWayBelow(const std::string& folder, const std::string& path)
{
    const auto [dir, name] = openHolder(folder, path);
    return dir && makeWayAt(dir.get(), name);
}

FileDescriptor openOwnBelow(const std::string& folder, const std::string& path, int flags,
                            mode_t mode)
{
    const auto [dir, name] = openHolder(folder, path);
    if (!dir)
        return {};
    // Another thing put at the name between making way and opening fails the open without
    // waiting or writing through; it is cleared away once more.
    for (int tries = 0; tries < 3; ++tries) {
        if (!makeWayAt(dir.get(), name))
            return {};
        Fd file = openFileAt(dir.get(), name, flags | O_CREAT, mode);
        if (file || (errno != ENXIO && errno != EISDIR && errno != EINVAL && errno != EEXIST &&
                     errno != ELOOP && errno != EMLINK))
            return file;
    }
    return {};
}

bool makeFoldersBelow(const std::string& folder, const std::string& path)
{
    std::vector<std::string> steps;
    if (!splitSteps(path, steps)) {
        errno = EINVAL;
        return false;
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; dir && i + 1 < steps.size(); ++i) {
        const std::string& step = steps[i];
        if (::mkdirat(dir.get(), step.c_str(), 0755) == 0)
            // A file renamed into the new folder later lasts only with the folder's own name.
            ::fsync(dir.get());
        else if (errno != EEXIST)
            return false;
        Fd next = openStep(dir.get(), step);
        if (!next && isLink(dir.get(), step)) {
            if (::unlinkat(dir.get(), step.c_str(), 0) != 0 ||
                ::mkdirat(dir.get(), step.c_str(), 0755) != 0)
                return false;
            ::fsync(dir.get());
            next = openStep(dir.get(), step);
        }
        dir = std::move(next);
    }
    return static_cast<bool>(dir);
}

bool removeBelow(const std::string& folder, const std::string& path)
{
    const auto [folderPart, name] = splitName(path);
    Fd dir = openFolderFd(folder, folderPart);
    if (!dir || name.empty())
        return false;
    return ::unlinkat(dir.get(), name.c_str(), 0) == 0;
}

void removeEmptyFoldersBelow(const std::string& folder, const std::string& path)
{
    std::string rest = path;
    for (auto slash = rest.rfind('/'); slash != std::string::npos; slash = rest.rfind('/')) {
        rest.resize(slash);
        const auto [folderPart, name] = splitName(rest);
        Fd dir = openFolderFd(folder, folderPart);
        // A link there is no folder: AT_REMOVEDIR refuses it.
        if (!dir || ::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR) != 0)
            return;
    }
}

bool copyReplaceBelow(int source, const std::string& folder, const std::string& path,
                      const std::function<void()>& beforeRename,
                      const std::function<bool(int copy)>& accept)
{
    const auto [folderPart, name] = splitName(path);
    struct stat st
    {
    };
    if (name.empty() || ::fstat(source, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Fd dir = openFolderFd(folder, folderPart);
    if (!dir)
        return false;
    // A link or another name of a file gives way to the rename; a folder, a pipe, a device or
    // a socket is nothing the copy replaces.
    struct stat target
    {
    };
    if (::fstatat(dir.get(), name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
        errno = S_ISDIR(target.st_mode) ? EISDIR : EEXIST;
        return false;
    }
    std::string copy;
    Fd out;
    for (int tries = 0; !out && tries < 100; ++tries) {
        copy = copyName(name);
        out = Fd(::openat(dir.get(), copy.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST)
            return false;
    }
    if (!out)
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    bool ok = copyContent(source, out.get()) && ::fchmod(out.get(), st.st_mode & 07777) == 0 &&
              ::futimens(out.get(), times) == 0 && (!accept || accept(out.get())) &&
              ::fsync(out.get()) == 0;
    ok = out.close() && ok;
    if (ok && beforeRename)
        beforeRename();
    if (ok && ::renameat(dir.get(), copy.c_str(), dir.get(), name.c_str()) == 0) {
        // The rename itself lasts once the folder is on the disk.
        ::fsync(dir.get());
        return true;
    }
    const int saved = errno;
    ::unlinkat(dir.get(), copy.c_str(), 0);
    errno = saved;
    return false;
}

void removeCopiesLeftBelow(const std::string& folder, const std::string& path)
{
    removeCopiesLeftBelow(folder, std::vector<std::string>{path});
}

void removeCopiesLeftBelow(const std::string& folder, const std::vector<std::string>& paths)
{
    // Per folder, the names whose copies are looked for in it.
    std::map<std::string, std::unordered_set<std::string>> names;
    for (const std::string& path : paths) {
        auto [folderPart, name] = splitName(path);
        if (!name.empty())
            names[folderPart].insert(std::move(name));
    }
    for (const auto& [folderPart, namesThere] : names)
        removeCopiesIn(folder, folderPart, namesThere);
}

bool flushFolder(const std::string& folder, const std::string& path)
{
    Fd dir = openFolderFd(folder, path);
    return dir && ::fsync(dir.get()) == 0;
}

} // namespace SafeFiles
