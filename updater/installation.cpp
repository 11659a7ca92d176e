#include "installation.h"

#include "files.h"
#include "install_journal.h"
#include "regional_settings.h"
#include "safe_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

using Files::isFolder;
using Files::isRegularFile;
using Files::makeSubfolders;
using Files::sizeOf;

// An open file, closed when it goes.
class OpenFile
{
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The folders an installation works in.
struct Folders
{
    explicit Folders(const std::string& appPath)
        : app(appPath), update(appPath + "update"), backup(appPath + "backup")
    {
    }
    std::string app;
    std::string update;
    std::string backup;
};

bool startsWithProgramMagic(int fd)
{
    char head[4] = {};
    auto n = ::pread(fd, head, sizeof head, 0);
    return (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

// The downloaded file of path in update/, opened without following a link. A link at its name, or
// a file that has another name too, is no download of ours but a stale file: it is removed. Open
// for writing, as its date and mode are given to it: never those of a file elsewhere. -1 when
// there is no download.
int openDownload(const Folders& folders, const std::string& path)
{
    const int fd = SafeFiles::openBelow(folders.update, path, O_RDWR);
    if (fd < 0 && (errno == ELOOP || errno == EMLINK))
        SafeFiles::removeBelow(folders.update, path);
    return fd;
}

// The copy into place takes the downloaded file's permissions, and a download is written like any
// new file (0644 under the usual umask): so an installed program would lose its execute bits. A
// replaced file keeps the permissions it has (set-id bits never come along); a new file gets 0755
// when it is a program (an ELF file or a script), else 0644.
void giveInstalledMode(int downloaded, const std::string& installed)
{
    struct stat st
    {
    };
    mode_t mode = 0644;
    if (::stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 0777;
    else if (startsWithProgramMagic(downloaded))
        mode = 0755;
    ::fchmod(downloaded, mode);
}

// The copy into place keeps the downloaded file's time. Stamped with the time it was written, a
// file that the description dates later than that would count as out of date at every pass; the
// description's own date makes the next pass find it current. A date the regional settings cannot
// read leaves the download's time.
void giveDescriptionDate(int downloaded, const UpdateEntry& entry)
{
    if (entry.dateTime.empty())
        return;
    try {
        const std::time_t seconds = Regional::parseDateTime(entry.dateTime).toSecsSinceEpoch();
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::futimens(downloaded, times);
    } catch (const ConvertError&) {
    }
}

// The folder a path lies in: the text before its last "/".
std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder part of a path below the program folder, ending in "/" unless empty, and its name.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Puts the open file source in place of the installed file path. The program folder's own
// folders are followed, links its owner made included; a link at the file's name is replaced.
bool putInPlace(int source, const Folders& folders, const std::string& path,
                const std::function<void()>& beforeRename = {})
{
    const auto [folder, name] = splitPath(path);
    return SafeFiles::copyReplaceBelow(source, folders.app + folder, name, beforeRename);
}

void removeCopiesLeft(const Folders& folders, const InstallJournal::Item& item)
{
    const auto [folder, name] = splitPath(item.path);
    if (item.replaced)
        SafeFiles::removeCopiesLeftBelow(folders.app + folder, name);
    SafeFiles::removeCopiesLeftBelow(folders.backup, item.path + ".bak");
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
    std::string path;
    // False: there was no installed file, so putting back means deleting the new one.
    bool existed;
};

// Puts back the installed files that replaced lists, from their backups; gives the indexes of
// the ones that could not be put back.
std::vector<std::size_t> restore(const Folders& folders, const std::vector<Replaced>& replaced)
{
    std::vector<std::size_t> notRestored;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        const Replaced& r = replaced[i];
        bool ok;
        if (r.existed) {
            const OpenFile backup(SafeFiles::openBelow(folders.backup, r.path + ".bak", O_RDONLY));
            ok = backup && putInPlace(backup.get(), folders, r.path);
        } else {
            ok = Files::remove(folders.app + r.path) || errno == ENOENT;
        }
        if (!ok)
            notRestored.push_back(i);
    }
    return notRestored;
}

// The downloads of an installation that ended, with the folders in update/ they leave empty.
void removeDownloads(const Folders& folders, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        SafeFiles::removeBelow(folders.update, path);
        SafeFiles::removeEmptyFoldersBelow(folders.update, path);
    }
    SafeFiles::flushFolder(folders.update);
}

} // namespace

InstallOutcome installEntries(const std::vector<UpdateEntry>& entries, const std::string& appPath,
                              const PublisherKey& key, const std::vector<std::size_t>& leftOut,
                              const InstallHook& hook)
{
    const Folders folders(appPath);
    auto reached = [&hook](InstallPoint point, std::size_t done) {
        if (hook)
            hook(point, done);
    };
    InstallOutcome outcome;
    outcome.backedUp = isFolder(folders.backup);
    std::optional<InstallJournal> journal;
    auto fail = [&outcome, &journal](InstallFailure failure, std::size_t entry) {
        if (journal)
            journal->remove();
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
        const OpenFile downloaded(openDownload(folders, *entry.path));
        if (!downloaded)
            continue;
        if (signedByPublisher(key, entry, downloaded.get())) {
            verified.push_back(i);
        } else {
            outcome.refused.push_back(i);
            SafeFiles::removeBelow(folders.update, *entry.path);
        }
    }
    auto isVerified = [&verified](std::size_t i) {
        return std::find(verified.begin(), verified.end(), i) != verified.end();
    };

    // Nothing is replaced unless the new files and the backups of the files they replace fit.
    SpaceNeeded space;
    for (std::size_t i : verified)
        if (outcome.backedUp && isRegularFile(appPath + *entries[i].path))
            space.add(folders.backup + "/" + *entries[i].path + ".bak",
                      sizeOf(appPath + *entries[i].path), i);
    for (std::size_t i : verified)
        space.add(appPath + *entries[i].path, *entries[i].size, i);
    if (auto entry = space.shortAt())
        return fail(InstallFailure::Space, *entry);

    InstallJournal::Record record;
    record.backedUp = outcome.backedUp;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool replaced = isVerified(i);
        const bool existed = entries[i].path && isRegularFile(appPath + *entries[i].path);
        if (replaced || (existed && outcome.backedUp))
            record.items.push_back({*entries[i].path, replaced, existed});
    }
    if (!record.items.empty()) {
        try {
            journal.emplace(folders.update, record);
        } catch (const std::runtime_error&) {
            // Without a record, no backup either: nothing would clear a copy a crash left.
            if (!verified.empty())
                return fail(InstallFailure::Journal, verified.front());
            return outcome;
        }
    }

    // Every backup is made before the first installed file is replaced. The backup of a file
    // that is not replaced is made where it can be; one that a replacement needs must succeed.
    if (outcome.backedUp) {
        std::size_t backups = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].path)
                continue;
            const std::string& path = *entries[i].path;
            // Non-blocking: a pipe at the installed file's name would hold the open.
            const OpenFile installed(
                ::open((appPath + path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            struct stat st
            {
            };
            if (!installed || ::fstat(installed.get(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const bool needed = isVerified(i);
            if (!SafeFiles::makeFoldersBelow(folders.backup, path)) {
                if (needed)
                    return fail(InstallFailure::Folder, i);
                continue;
            }
            if (SafeFiles::makeWayBelow(folders.backup, path + ".bak") &&
                SafeFiles::copyReplaceBelow(installed.get(), folders.backup, path + ".bak",
                                            [&] { reached(InstallPoint::BackupCopied, backups); }))
                ++backups;
            else if (needed)
                return fail(InstallFailure::Backup, i);
        }
    }
    if (verified.empty()) {
        if (journal)
            journal->remove();
        return outcome;
    }

    // The downloads get their installed date and mode before the record says that replacing
    // began: a recovery then puts the same files in place as this installation does.
    for (std::size_t i : verified) {
        const OpenFile downloaded(openDownload(folders, *entries[i].path));
        if (downloaded) {
            giveDescriptionDate(downloaded.get(), entries[i]);
            giveInstalledMode(downloaded.get(), appPath + *entries[i].path);
        }
    }
    try {
        journal->reach(InstallJournal::Stage::Replacement);
    } catch (const std::runtime_error&) {
        return fail(InstallFailure::Journal, verified.front());
    }
    reached(InstallPoint::Replacing, 0);

    std::vector<Replaced> replaced;
    for (std::size_t i : verified) {
        const std::string& path = *entries[i].path;
        InstallFailure failure = InstallFailure::None;
        const bool existed = isRegularFile(appPath + path);
        if (!makeSubfolders(appPath, path)) {
            failure = InstallFailure::Folder;
        } else {
            const OpenFile downloaded(openDownload(folders, path));
            if (!downloaded || !putInPlace(downloaded.get(), folders, path, [&] {
                    reached(InstallPoint::ReplacementCopied, replaced.size());
                }))
                failure = InstallFailure::Replacement;
        }
        if (failure != InstallFailure::None) {
            if (outcome.backedUp)
                for (std::size_t r : restore(folders, replaced))
                    outcome.notRestored.push_back(verified[r]);
            return fail(failure, i);
        }
        replaced.push_back({path, existed});
    }
    reached(InstallPoint::Replaced, replaced.size());

    try {
        journal->reach(InstallJournal::Stage::Done);
    } catch (const std::runtime_error&) {
        // A recovery would put the same files in place again: no harm.
    }
    std::vector<std::string> paths;
    for (std::size_t i : verified)
        paths.push_back(*entries[i].path);
    removeDownloads(folders, paths);
    journal->remove();
    return outcome;
}

void recoverInstallation(const std::string& appPath, const PublisherKey& key)
{
    const Folders folders(appPath);
    const std::optional<InstallJournal::Record> record = InstallJournal::read(folders.update);
    if (!record)
        return;
    for (const InstallJournal::Item& item : record->items)
        removeCopiesLeft(folders, item);

    std::vector<std::string> paths;
    std::vector<Replaced> replaced;
    for (const InstallJournal::Item& item : record->items) {
        if (item.replaced) {
            paths.push_back(item.path);
            replaced.push_back({item.path, item.existed});
        }
    }

    if (record->stage == InstallJournal::Stage::Replacement) {
        // The files in update/ were verified and stamped before the first replacement; they go
        // in place again only when they still are the publisher's.
        std::map<std::string, UpdateEntry> described;
        try {
            for (UpdateEntry& entry : readUpdateEntries(folders.update + "/update.ini"))
                if (entry.path)
                    described.emplace(*entry.path, std::move(entry));
        } catch (const std::exception&) {
        }
        bool signedAll = true;
        for (const std::string& path : paths) {
            auto entry = described.find(path);
            const OpenFile downloaded(openDownload(folders, path));
            signedAll = signedAll && entry != described.end() &&
                        signedByPublisher(key, entry->second, downloaded.get());
        }
        bool placed = signedAll;
        for (std::size_t i = 0; placed && i < paths.size(); ++i) {
            const OpenFile downloaded(openDownload(folders, paths[i]));
            placed = makeSubfolders(appPath, paths[i]) && downloaded &&
                     putInPlace(downloaded.get(), folders, paths[i]);
        }
        if (!placed) {
            if (record->backedUp)
                restore(folders, replaced);
            InstallJournal::discard(folders.update);
            return;
        }
    }
    if (record->stage != InstallJournal::Stage::Backup)
        removeDownloads(folders, paths);
    InstallJournal::discard(folders.update);
}
