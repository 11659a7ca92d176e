#pragma once
#include "update_entry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PublisherKey;

// What stopped an installation.
enum class InstallFailure {
    None,
    Space,       // the installed files and their backups do not fit in the free space
    Folder,      // a folder that the file needs could not be created
    Backup,      // the installed file could not be backed up: nothing was replaced
    Replacement, // the file could not be put in place: the files replaced before it were put back
    Journal,     // the record of the installation could not be written: nothing was replaced
    Missing,     // a file the release needs was not downloaded or is not the publisher's:
                 // nothing was replaced, nor backed up
};

// The moments of an installation after which a crash leaves the folders in another state.
enum class InstallPoint {
    BackupCopied,      // a backup's copy is written beside its place, not yet renamed there
    Replacing,         // the backups stand; no installed file is replaced yet
    ReplacementCopied, // a new file's copy is written beside the installed file, not yet renamed
    Replaced,          // every new file stands in place; the downloads are still in update/
    RemovingDownloads, // the end is recorded; the downloads are being removed
    RecoveryCopied,    // the recovery's copy of a download is written beside its place
    RestoreCopied,     // a backup's copy is written beside the file it puts back
};
// Called at each point, with the number of files that the step has put in place (or removed)
// before it. A test of the recovery ends the process at one of them.
using InstallHook = std::function<void(InstallPoint point, std::size_t done)>;

struct InstallOutcome
{
    // The entries whose downloaded file the publisher did not sign; those downloads are deleted.
    std::vector<std::size_t> refused;
    InstallFailure failure = InstallFailure::None;
    // The entry whose file failed, when failure is not None.
    std::size_t failedEntry = 0;
    // With InstallFailure::Missing, the entries the release needs whose download is not there
    // whole and verified, in order.
    std::vector<std::size_t> missing;
    // After a failed replacement, the entries whose installed file could not be put back.
    std::vector<std::size_t> notRestored;
    // False when the folder backup/ is missing: then no backup was made, and a failure leaves
    // the files replaced before it in place.
    bool backedUp = true;

    bool failed() const { return failure != InstallFailure::None; }
};

// What the latest download pass left for the installation, as entry indexes.
struct PassMarks
{
    // The entries it found newer than the installed file, or not installed: the release needs
    // each of them.
    std::vector<std::size_t> needed;
    // The entries it marked with the red cross: their files in update/ (parts, most often) stay
    // for the next pass to resume.
    std::vector<std::size_t> failed;
};

// Installs the downloaded files of entries into the updater's folder appPath (ending in "/"),
// Installs the downloaded files of entries into the updater's folder appPath (ending in "/"),
// all or nothing. The downloaded files of the entries that pass did not mark failed are verified
// first: an unsigned one is deleted. When an entry the release needs (pass.needed) is then
// without its verified download (it failed in the pass, or its file went or changed since),
// nothing is backed up or replaced: the outcome is InstallFailure::Missing and names them all.
// Otherwise, before the first replacement, the free space is checked and the installed file of
// every entry is copied to backup/ as name + ".bak" (replacing an older backup), its length and
// digest recorded. Every verified file then replaces its installed file with the mode that file
// should have, keeping the download's modification time (the description's date, on an even
// second, when that is later: either way the next pass finds the file current): the download is
// copied beside the installed file, and the copy is checked against the publisher's signature
// again before it takes the place, so that no change in update/ after the first check gets in.
// A backup is put back the same way, only while it holds what was recorded. A failure stops the
// installation:
// the files replaced before it are put back from their backups, and the downloaded files stay in
// update/; on success they are deleted, with the folders in update/ that they leave empty. Without
// backup/ no backup is made and the installation goes on all the same. Entries outside the folder
// are left alone. The space check counts only the files that will be replaced and their backups;
// the backup of an entry that is not replaced is made where it can be.
// No link below update/ or backup/ is followed. Each file is flushed to the disk before it is
// renamed into place, and a journal in update/ (InstallJournal) records the installation before
// its first backup, so that recoverInstallation can finish it after a crash. Throws nothing.
InstallOutcome installEntries(const std::vector<UpdateEntry>& entries, const std::string& appPath,
                              const PublisherKey& key, const PassMarks& pass,
                              const InstallHook& hook = {});

struct RecoveryOutcome
{
    // The paths of the installed files that were to be put back from backups that are missing
    // or no longer hold what the installation recorded: the file that stands there stays.
    std::vector<std::string> notRestored;
};

// Finishes the installation that a crash interrupted in the updater's folder appPath (ending in
// "/"), as its journal in update/ records it, so that the folder holds one release. Whoever can
// write update/ and backup/ can write the journal, the saved description and the backups too, so
// nothing is taken from them on trust: only the files that the journal lists and that are
// entries of the saved description update/update.ini (their paths checked as every entry's is)
// are touched. Once the replacements began, the downloads are put in place, each copy checked
// against the publisher's signature right before it takes its place; when one is missing or
// fails, the installed files are put back instead from the backups that still hold the length
// and digest the journal recorded, and a new file is removed only when it is the publisher's.
// Once every file stands, the end is recorded before the downloads are removed. The hidden
// copies that the crash left in the program folder and in backup/ are removed. Without a
// journal nothing is done. hook sees the points as the installation's does. Throws nothing.
RecoveryOutcome recoverInstallation(const std::string& appPath, const PublisherKey& key,
                                    const InstallHook& hook = {});
