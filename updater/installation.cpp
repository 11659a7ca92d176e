#include "installation.h"

#include "download_pass.h"
#include "entry_names.h"
#include "files.h"
#include "ini_file.h"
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
#include <sodium.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

using Files::isFolder;
using Files::isRegularFile;
using Files::makeSubfolders;
using Files::sizeOf;
using Digest = InstallJournal::Digest;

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
// for writing, as its date and mode are given to it: never those of a file elsewhere. Empty when
// there is no download.
FileDescriptor openDownload(const Folders& folders, const std::string& path)
{
    FileDescriptor fd = SafeFiles::openBelow(folders.update, path, O_RDWR);
    if (!fd && (errno == ELOOP || errno == EMLINK))
        SafeFiles::removeBelow(folders.update, path);
    return fd;
}

// The copy into place takes the downloaded file's permissions, and a download is written like any
// new file (0644 under the usual umask): so an installed program would lose its execute bits. A
// replaced file keeps the permissions it has (set-id bits never come along); a new file gets 0755
// when it is a program (an ELF file or a script), else 0644.
void giveInstalledMode(int copy, const std::string& installed)
{
    struct stat st
    {
    };
    mode_t mode = 0644;
    if (::stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 0777;
    else if (startsWithProgramMagic(copy))
        mode = 0755;
    ::fchmod(copy, mode);
}

// The copy into place keeps the download's time, the moment it was written, which comes after the
// release's date: the next pass finds the installed file current. Only a download that the
// description dates later than that (a publisher's clock ahead of this one) takes the
// description's date instead, moved on to an even second: the pass compares in steps of two
// seconds, so an odd second would count as the even one before it, earlier than the description,
// and the file would be out of date at every pass. A date the regional settings cannot read
// leaves the download's time.
void giveInstalledDate(int downloaded, const UpdateEntry& entry)
{
    if (entry.dateTime.empty())
        return;
    try {
        const QDateTime described = Regional::parseDateTime(entry.dateTime);
        QDateTime written;
        if (GetFileDateTime("/proc/self/fd/" + std::to_string(downloaded), written) &&
            !(described > written))
            return;
        const std::time_t seconds =
            described.toSecsSinceEpoch() + (described.time().second() % 2 != 0 ? 1 : 0);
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

// Puts the open file source in place of the installed file path, once accept has taken the copy
// made beside it. The program folder's own folders are followed, links its owner made included;
// a link at the file's name is replaced.
bool putInPlace(int source, const Folders& folders, const std::string& path,
                const std::function<void()>& beforeRename,
                const std::function<bool(int copy)>& accept)
{
    const auto [folder, name] = splitPath(path);
    return SafeFiles::copyReplaceBelow(source, folders.app + folder, name, beforeRename, accept);
}

// The length and SHA-256 digest of the open file fd, read from its first byte; nothing when it
// cannot be read.
std::optional<Digest> digestOf(int fd)
{
    if (sodium_init() < 0)
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> block(1 << 16);
    Digest digest;
    for (;;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), static_cast<off_t>(digest.size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, block.data(), static_cast<unsigned long long>(n));
        digest.size += static_cast<std::uint64_t>(n);
    }
    crypto_hash_sha256_final(&state, digest.sha256.data());
    return digest;
}

// Puts the download of entry in place of its installed file. Only the copy beside the installed
// file is checked against the publisher's signature, and it gets its installed mode and date:
// the bytes checked are the bytes installed, whatever is renamed over the download in update/
// or written into it meanwhile.
bool placeDownload(const Folders& folders, const UpdateEntry& entry, const PublisherKey& key,
                   const std::function<void()>& beforeRename)
{
    const std::string& path = *entry.path;
    const FileDescriptor downloaded(openDownload(folders, path));
    return downloaded && putInPlace(downloaded.get(), folders, path, beforeRename, [&](int copy) {
               if (!signedByPublisher(key, entry, copy))
                   return false;
               giveInstalledMode(copy, folders.app + path);
               giveInstalledDate(copy, entry);
               return true;
           });
}

// Puts the backup of the installed file path back in its place, when the copy made from it holds
// what the backup held when it was made (recorded). The file keeps the permissions of the one
// standing there: a backup planted with others is no reason to change them.
bool placeBackup(const Folders& folders, const std::string& path,
                 const std::optional<Digest>& recorded, const std::function<void()>& beforeRename)
{
    if (!recorded)
        return false;
    const FileDescriptor backup(SafeFiles::openBelow(folders.backup, path + ".bak", O_RDONLY));
    return backup && putInPlace(backup.get(), folders, path, beforeRename, [&](int copy) {
               if (digestOf(copy) != recorded)
                   return false;
               giveInstalledMode(copy, folders.app + path);
               return true;
           });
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

// A file that an installation replaces, and what putting it back takes.
struct Replaced
{
    const UpdateEntry* entry;
    // False: there was no installed file, so putting back means deleting the new one.
    bool existed;
    // What its backup held when it was made.
    std::optional<Digest> backup;
};

// Puts back the installed files that replaced lists, from their backups; gives the indexes of
// the ones that could not be put back. A new file is removed only while it is the publisher's:
// whatever else stands at its name was never put there by an installation.
std::vector<std::size_t> restore(const Folders& folders, const PublisherKey& key,
                                 const std::vector<Replaced>& replaced,
                                 const std::function<void(InstallPoint, std::size_t)>& reached)
{
    std::vector<std::size_t> notRestored;
    std::size_t done = 0;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        const Replaced& r = replaced[i];
        const std::string& path = *r.entry->path;
        bool ok;
        if (r.existed) {
            ok = placeBackup(folders, path, r.backup,
                             [&] { reached(InstallPoint::RestoreCopied, done); });
        } else {
            const FileDescriptor installed(::open((folders.app + path).c_str(),
                                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st
            {
            };
            if (!installed)
                ok = errno == ENOENT;
            else
                ok = ::fstat(installed.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                     signedByPublisher(key, *r.entry, installed.get()) &&
                     Files::remove(folders.app + path);
        }
        if (ok)
            ++done;
        else
            notRestored.push_back(i);
    }
    return notRestored;
}

// The downloads of an installation that ended, with the folders in update/ they leave empty.
void removeDownloads(const Folders& folders, const std::vector<std::string>& paths,
                     const std::function<void(InstallPoint, std::size_t)>& reached)
{
    std::size_t done = 0;
    for (const std::string& path : paths) {
        reached(InstallPoint::RemovingDownloads, done++);
        SafeFiles::removeBelow(folders.update, path);
        SafeFiles::removeEmptyFoldersBelow(folders.update, path);
    }
    SafeFiles::flushFolder(folders.update);
}

// Records the end of an installation in journal, or in the journal left in update/ when journal
// is none, then removes its downloads and the journal: a crash while the downloads go finds the
// end recorded and never takes their absence for a failed installation. When the end cannot be
// recorded, the journal goes first: the downloads left then are only stale files.
void finish(const Folders& folders, InstallJournal* journal, const std::vector<std::string>& paths,
            const std::function<void(InstallPoint, std::size_t)>& reached)
{
    bool recorded = true;
    try {
        if (journal)
            journal->reach(InstallJournal::Stage::Done);
        else
            InstallJournal::reachLeft(folders.update, InstallJournal::Stage::Done);
    } catch (const std::runtime_error&) {
        recorded = false;
        InstallJournal::discard(folders.update);
    }
    removeDownloads(folders, paths, reached);
    if (recorded)
        InstallJournal::discard(folders.update);
}

// The entries of the saved description update/update.ini by path: no longer than a description
// that the updater fetches, and opened through no link. None when it cannot be read.
std::unordered_map<std::string, UpdateEntry> savedEntries(const Folders& folders)
{
    std::unordered_map<std::string, UpdateEntry> entries;
    const FileDescriptor saved(SafeFiles::openBelow(folders.update, "update.ini", O_RDONLY));
    if (!saved)
        return entries;
    // The copy carries the line break that the updater adds to the description.
    std::string text;
    if (!Files::readAll(saved.get(), MaxDescriptionBytes + 2, text))
        return entries;
    for (UpdateEntry& entry : readUpdateEntries(IniText(text)))
        if (entry.path)
            entries.emplace(*entry.path, std::move(entry));
    return entries;
}

// True when path, read back from the updater's own files, is the path of an entry name: it leads
// nowhere outside the program folder, as an entry's never does.
bool isEntryPath(const std::string& path)
{
    return entryPath(path) == path;
}

// What the stages of one installation share: what it was given, what it found so far, and the
// outcome it gives.
struct Installation
{
    Installation(const std::vector<UpdateEntry>& entries, const std::string& appPath,
                 const PublisherKey& key, const InstallHook& hook)
        : entries(entries), appPath(appPath), key(key), hook(hook), folders(appPath),
          isVerified(entries.size())
    {
        outcome.backedUp = isFolder(folders.backup);
    }

    void reached(InstallPoint point, std::size_t done) const
    {
        if (hook)
            hook(point, done);
    }
    // Ends the installation with failure at entry; a journal begun goes, as nothing is left for
    // a recovery to finish.
    InstallOutcome fail(InstallFailure failure, std::size_t entry)
    {
        if (journal)
            journal->remove();
        outcome.failure = failure;
        outcome.failedEntry = entry;
        return outcome;
    }

    const std::vector<UpdateEntry>& entries;
    const std::string& appPath;
    const PublisherKey& key;
    const InstallHook& hook;
    const Folders folders;
    InstallOutcome outcome;
    std::optional<InstallJournal> journal;
    // The entries whose downloads are installed, in entry order, and the same as a mark per entry.
    std::vector<std::size_t> verified;
    std::vector<bool> isVerified;
    // Per entry path, its item in the journal's record.
    std::unordered_map<std::string, std::size_t> itemOf;
    // Per entry path, what its backup holds.
    std::unordered_map<std::string, Digest> backups;
};

// The files to install, each verified right before it counts: the file in update/ may have been
// left by an earlier pass, or changed since this one.
void verifyDownloads(Installation& in, const PassMarks& pass)
{
    const std::vector<UpdateEntry>& entries = in.entries;
    std::vector<bool> isFailed(entries.size());
    for (std::size_t i : pass.failed)
        if (i < entries.size())
            isFailed[i] = true;
    // A name that the description repeats is one file: installed once.
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const UpdateEntry& entry = entries[i];
        if (!entry.path || isFailed[i] || !seen.insert(*entry.path).second)
            continue;
        const FileDescriptor downloaded(openDownload(in.folders, *entry.path));
        if (!downloaded)
            continue;
        if (signedByPublisher(in.key, entry, downloaded.get())) {
            in.verified.push_back(i);
        } else {
            in.outcome.refused.push_back(i);
            SafeFiles::removeBelow(in.folders.update, *entry.path);
        }
    }
    for (std::size_t i : in.verified)
        in.isVerified[i] = true;
}

// A release is installed whole or not at all: a program with half of its new files would be
// neither the old release nor the new one. The outcome when the installation ends here.
std::optional<InstallOutcome> checkWholeRelease(Installation& in, const PassMarks& pass)
{
    InstallOutcome& outcome = in.outcome;
    for (std::size_t i : pass.needed)
        if (i < in.entries.size() && !in.isVerified[i])
            outcome.missing.push_back(i);
    if (!outcome.missing.empty()) {
        std::sort(outcome.missing.begin(), outcome.missing.end());
        outcome.missing.erase(std::unique(outcome.missing.begin(), outcome.missing.end()),
                              outcome.missing.end());
        return in.fail(InstallFailure::Missing, outcome.missing.front());
    }
    return std::nullopt;
}

// Nothing is replaced unless the new files and the backups of the files they replace fit. The
// outcome when the installation ends here.
std::optional<InstallOutcome> checkSpace(Installation& in)
{
    const std::vector<UpdateEntry>& entries = in.entries;
    SpaceNeeded space;
    for (std::size_t i : in.verified)
        if (in.outcome.backedUp && isRegularFile(in.appPath + *entries[i].path))
            space.add(in.folders.backup + "/" + *entries[i].path + ".bak",
                      sizeOf(in.appPath + *entries[i].path), i);
    for (std::size_t i : in.verified)
        space.add(in.appPath + *entries[i].path, *entries[i].size, i);
    if (auto entry = space.shortAt())
        return in.fail(InstallFailure::Space, *entry);
    return std::nullopt;
}

// The journal is written before anything is touched, so that a crash from here on leaves what a
// recovery needs to finish or undo the installation. The outcome when the installation ends here.
std::optional<InstallOutcome> beginJournal(Installation& in)
{
    const std::vector<UpdateEntry>& entries = in.entries;
    InstallJournal::Record record;
    record.backedUp = in.outcome.backedUp;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].path || in.itemOf.count(*entries[i].path))
            continue;
        const bool replaced = in.isVerified[i];
        const bool existed = isRegularFile(in.appPath + *entries[i].path);
        if (replaced || (existed && in.outcome.backedUp)) {
            in.itemOf.emplace(*entries[i].path, record.items.size());
            record.items.push_back({*entries[i].path, replaced, existed, std::nullopt});
        }
    }
    if (!record.items.empty()) {
        try {
            in.journal.emplace(in.folders.update, record);
        } catch (const std::runtime_error&) {
            // Without a record, no backup either: nothing would clear a copy a crash left.
            if (!in.verified.empty())
                return in.fail(InstallFailure::Journal, in.verified.front());
            return in.outcome;
        }
    }
    return std::nullopt;
}

// Every backup is made before the first installed file is replaced, and what it holds is
// recorded: a backup changed afterwards is never put back. The backup of a file that is not
// replaced is made where it can be; one that a replacement needs must succeed. The outcome when
// the installation ends here.
std::optional<InstallOutcome> makeBackups(Installation& in)
{
    if (!in.outcome.backedUp)
        return std::nullopt;
    const std::vector<UpdateEntry>& entries = in.entries;
    const Folders& folders = in.folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].path || in.backups.count(*entries[i].path) ||
            !in.itemOf.count(*entries[i].path))
            continue;
        const std::string& path = *entries[i].path;
        // Non-blocking: a pipe at the installed file's name would hold the open.
        const FileDescriptor installed(
            ::open((in.appPath + path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat st
        {
        };
        if (!installed || ::fstat(installed.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool needed = in.isVerified[i];
        if (!SafeFiles::makeFoldersBelow(folders.backup, path)) {
            if (needed)
                return in.fail(InstallFailure::Folder, i);
            continue;
        }
        std::optional<Digest> digest;
        const std::size_t made = in.backups.size();
        if (!SafeFiles::makeWayBelow(folders.backup, path + ".bak") ||
            !SafeFiles::copyReplaceBelow(
                installed.get(), folders.backup, path + ".bak",
                [&] { in.reached(InstallPoint::BackupCopied, made); },
                [&](int copy) { return (digest = digestOf(copy)).has_value(); })) {
            if (needed)
                return in.fail(InstallFailure::Backup, i);
            continue;
        }
        try {
            in.journal->backedUp(in.itemOf.at(path), *digest);
        } catch (const std::runtime_error&) {
            if (needed)
                return in.fail(InstallFailure::Journal, i);
            continue;
        }
        in.backups.emplace(path, *digest);
    }
    return std::nullopt;
}

// The downloads go in place only once the journal says so, so that a recovery knows to finish
// them; the first that fails puts back what went before it. The outcome when the installation
// ends here.
std::optional<InstallOutcome> replaceFiles(Installation& in)
{
    try {
        in.journal->reach(InstallJournal::Stage::Replacement);
    } catch (const std::runtime_error&) {
        return in.fail(InstallFailure::Journal, in.verified.front());
    }
    in.reached(InstallPoint::Replacing, 0);

    const std::vector<UpdateEntry>& entries = in.entries;
    const auto reached = [&in](InstallPoint point, std::size_t done) { in.reached(point, done); };
    std::vector<Replaced> replaced;
    for (std::size_t i : in.verified) {
        const std::string& path = *entries[i].path;
        InstallFailure failure = InstallFailure::None;
        const bool existed = isRegularFile(in.appPath + path);
        if (!makeSubfolders(in.appPath, path)) {
            failure = InstallFailure::Folder;
        } else if (!placeDownload(in.folders, entries[i], in.key, [&] {
                       in.reached(InstallPoint::ReplacementCopied, replaced.size());
                   })) {
            failure = InstallFailure::Replacement;
        }
        if (failure != InstallFailure::None) {
            if (in.outcome.backedUp)
                for (std::size_t r : restore(in.folders, in.key, replaced, reached))
                    in.outcome.notRestored.push_back(in.verified[r]);
            return in.fail(failure, i);
        }
        std::optional<Digest> backup;
        if (auto made = in.backups.find(path); made != in.backups.end())
            backup = made->second;
        replaced.push_back({&entries[i], existed, backup});
    }
    in.reached(InstallPoint::Replaced, replaced.size());
    return std::nullopt;
}

// The end is recorded before the downloads go, so that a crash meanwhile never takes their
// absence for a failed installation.
void finishInstallation(Installation& in)
{
    const auto reached = [&in](InstallPoint point, std::size_t done) { in.reached(point, done); };
    std::vector<std::string> paths;
    for (std::size_t i : in.verified)
        paths.push_back(*in.entries[i].path);
    finish(in.folders, &*in.journal, paths, reached);
    in.journal->remove();
}

} // namespace

InstallOutcome installEntries(const std::vector<UpdateEntry>& entries, const std::string& appPath,
                              const PublisherKey& key, const PassMarks& pass,
                              const InstallHook& hook)
{
    Installation in(entries, appPath, key, hook);
    verifyDownloads(in, pass);
    if (auto end = checkWholeRelease(in, pass))
        return *end;
    if (auto end = checkSpace(in))
        return *end;
    if (auto end = beginJournal(in))
        return *end;
    if (auto end = makeBackups(in))
        return *end;
    if (in.verified.empty()) {
        if (in.journal)
            in.journal->remove();
        return in.outcome;
    }
    if (auto end = replaceFiles(in))
        return *end;
    finishInstallation(in);
    return in.outcome;
}

RecoveryOutcome recoverInstallation(const std::string& appPath, const PublisherKey& key,
                                    const InstallHook& hook)
{
    const Folders folders(appPath);
    auto reached = [&hook](InstallPoint point, std::size_t done) {
        if (hook)
            hook(point, done);
    };
    RecoveryOutcome outcome;
    const std::optional<InstallJournal::Record> record = InstallJournal::read(folders.update);
    if (!record)
        return outcome;

    // What the recovery may touch: the items whose path is one an entry can have and that the
    // saved description names, each once.
    const std::unordered_map<std::string, UpdateEntry> described = savedEntries(folders);
    std::vector<Replaced> replaced;
    std::vector<std::string> placedPaths, backupPaths;
    std::unordered_set<std::string> seen;
    for (const InstallJournal::Item& item : record->items) {
        const auto entry = described.find(item.path);
        if (!isEntryPath(item.path) || entry == described.end() || !seen.insert(item.path).second)
            continue;
        if (item.replaced) {
            placedPaths.push_back(item.path);
            replaced.push_back({&entry->second, item.existed, item.backup});
        }
        backupPaths.push_back(item.path + ".bak");
    }
    SafeFiles::removeCopiesLeftBelow(folders.app, placedPaths);
    SafeFiles::removeCopiesLeftBelow(folders.backup, backupPaths);

    if (record->stage == InstallJournal::Stage::Replacement) {
        // The downloads go in place again, each copy checked as the installation checks it.
        bool placed = true;
        for (std::size_t i = 0; placed && i < replaced.size(); ++i) {
            placed = makeSubfolders(appPath, *replaced[i].entry->path) &&
                     placeDownload(folders, *replaced[i].entry, key,
                                   [&] { reached(InstallPoint::RecoveryCopied, i); });
        }
        if (!placed) {
            if (record->backedUp)
                for (std::size_t r : restore(folders, key, replaced, reached))
                    if (replaced[r].existed)
                        outcome.notRestored.push_back(*replaced[r].entry->path);
            InstallJournal::discard(folders.update);
            return outcome;
        }
    }
    if (record->stage != InstallJournal::Stage::Backup)
        finish(folders, nullptr, placedPaths, reached);
    else
        InstallJournal::discard(folders.update);
    return outcome;
}
