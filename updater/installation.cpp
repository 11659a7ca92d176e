#include "installation.h"

#include "files.h"
#include "regional_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using Files::isFolder;
using Files::isRegularFile;
using Files::makeSubfolders;
using Files::sizeOf;

bool startsWithProgramMagic(const std::string& path)
{
    char head[4] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto n = ::read(fd, head, sizeof head);
    ::close(fd);
    return (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

// The copy into place takes the downloaded file's permissions, and a download is written like any
// new file (0644 under the usual umask): so an installed program would lose its execute bits. A
// replaced file keeps the permissions it has (set-id bits never come along); a new file gets 0755
// when it is a program (an ELF file or a script), else 0644.
void giveInstalledMode(const std::string& downloaded, const std::string& installed)
{
    struct stat st
    {
    };
    mode_t mode = 0644;
    if (::stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 0777;
    else if (startsWithProgramMagic(downloaded))
        mode = 0755;
    ::chmod(downloaded.c_str(), mode);
}

// The copy into place keeps the downloaded file's time. Stamped with the time it was written, a
// file that the description dates later than that would count as out of date at every pass; the
// description's own date makes the next pass find it current. A date the regional settings cannot
// read leaves the download's time.
void giveDescriptionDate(const std::string& downloaded, const UpdateEntry& entry)
{
    if (entry.dateTime.empty())
        return;
    try {
        const std::time_t seconds = Regional::parseDateTime(entry.dateTime).toSecsSinceEpoch();
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, downloaded.c_str(), times, 0);
    } catch (const ConvertError&) {
    }
}

// The folder a path lies in: the text before its last "/".
std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The nearest folder that exists on the way to path: where a file or folder at path would take
// its space from.
std::string existingFolderOf(std::string path)
{
    do
        path = folderOf(path);
    while (!isFolder(path) && path.find('/') != std::string::npos);
    return path;
}

// Space that copies of these sizes take, per file system, as whole blocks with one more for the
// file's own records.
class SpaceNeeded
{
public:
    void add(const std::string& target, std::uint64_t bytes, std::size_t entry)
    {
        const std::string folder = existingFolderOf(target);
        struct stat st
        {
        };
        struct statvfs vfs
        {
        };
        if (::stat(folder.c_str(), &st) != 0 || ::statvfs(folder.c_str(), &vfs) != 0)
            return;
        const std::uint64_t block = vfs.f_frsize ? vfs.f_frsize : 4096;
        Device& device = devices_[st.st_dev];
        device.available = static_cast<std::uint64_t>(vfs.f_bavail) * block;
        device.needed += (bytes + block - 1) / block * block + block;
        if (device.needed > device.available && !short_)
            short_ = entry;
    }
    // The first entry whose copies no longer fit.
    std::optional<std::size_t> shortAt() const { return short_; }

private:
    struct Device
    {
        std::uint64_t available = 0;
        std::uint64_t needed = 0;
    };
    std::map<dev_t, Device> devices_;
    std::optional<std::size_t> short_;
};

struct Replaced
{
    std::size_t entry;
    // False: there was no installed file, so putting back means deleting the new one.
    bool existed;
};

// Puts back the installed files that replaced lists, from their backups.
std::vector<std::size_t> restore(const std::vector<UpdateEntry>& entries,
                                 const std::vector<Replaced>& replaced, const std::string& appPath)
{
    std::vector<std::size_t> notRestored;
    for (const Replaced& r : replaced) {
        const std::string& path = *entries[r.entry].path;
        bool ok = r.existed
                      ? Files::copyReplace(appPath + "backup/" + path + ".bak", appPath + path)
                      : Files::remove(appPath + path) || errno == ENOENT;
        if (!ok)
            notRestored.push_back(r.entry);
    }
    return notRestored;
}

// Removes the folders below base that path leads through, deepest first, as far as they are
// empty; base itself stays.
void removeEmptySubfolders(const std::string& base, std::string path)
{
    for (auto slash = path.rfind('/'); slash != std::string::npos; slash = path.rfind('/')) {
        path.resize(slash);
        if (::rmdir((base + "/" + path).c_str()) != 0)
            return;
    }
}

} // namespace

InstallOutcome installEntries(const std::vector<UpdateEntry>& entries, const std::string& appPath,
                              const PublisherKey& key, const std::vector<std::size_t>& leftOut)
{
    InstallOutcome outcome;
    outcome.backedUp = isFolder(appPath + "backup");
    auto fail = [&outcome](InstallFailure failure, std::size_t entry) {
        outcome.failure = failure;
        outcome.failedEntry = entry;
        return outcome;
    };

    // The files to install, each verified right before it counts: the file in update/ may have
    // been left by an earlier pass, or changed since this one.
    std::vector<std::size_t> verified;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const UpdateEntry& entry = entries[i];
        if (!entry.path || std::find(leftOut.begin(), leftOut.end(), i) != leftOut.end())
            continue;
        const std::string downloaded = appPath + "update/" + *entry.path;
        if (!isRegularFile(downloaded))
            continue;
        if (signedByPublisher(key, entry, downloaded)) {
            verified.push_back(i);
        } else {
            outcome.refused.push_back(i);
            Files::remove(downloaded);
        }
    }

    // Nothing is replaced unless the backups and the new files all fit.
    SpaceNeeded space;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].path && outcome.backedUp && isRegularFile(appPath + *entries[i].path))
            space.add(appPath + "backup/" + *entries[i].path + ".bak",
                      sizeOf(appPath + *entries[i].path), i);
    for (std::size_t i : verified)
        space.add(appPath + *entries[i].path, sizeOf(appPath + "update/" + *entries[i].path), i);
    if (auto entry = space.shortAt())
        return fail(InstallFailure::Space, *entry);

    // Every backup is made before the first installed file is replaced.
    if (outcome.backedUp) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].path)
                continue;
            const std::string installed = appPath + *entries[i].path;
            if (!isRegularFile(installed))
                continue;
            if (!makeSubfolders(appPath + "backup", *entries[i].path))
                return fail(InstallFailure::Folder, i);
            if (!Files::copyReplace(installed, appPath + "backup/" + *entries[i].path + ".bak"))
                return fail(InstallFailure::Backup, i);
        }
    }

    std::vector<Replaced> replaced;
    for (std::size_t i : verified) {
        const UpdateEntry& entry = entries[i];
        const std::string installed = appPath + *entry.path;
        const std::string downloaded = appPath + "update/" + *entry.path;
        InstallFailure failure = InstallFailure::None;
        const bool existed = isRegularFile(installed);
        if (!makeSubfolders(appPath, *entry.path)) {
            failure = InstallFailure::Folder;
        } else {
            giveDescriptionDate(downloaded, entry);
            giveInstalledMode(downloaded, installed);
            if (!Files::copyReplace(downloaded, installed))
                failure = InstallFailure::Replacement;
        }
        if (failure != InstallFailure::None) {
            if (outcome.backedUp)
                outcome.notRestored = restore(entries, replaced, appPath);
            return fail(failure, i);
        }
        replaced.push_back({i, existed});
    }

    for (std::size_t i : verified) {
        Files::remove(appPath + "update/" + *entries[i].path);
        removeEmptySubfolders(appPath + "update", *entries[i].path);
    }
    return outcome;
}
