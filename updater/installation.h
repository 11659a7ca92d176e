#pragma once
#include "update_entry.h"

#include <cstddef>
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
};

struct InstallOutcome
{
    // The entries whose downloaded file the publisher did not sign; those downloads are deleted.
    std::vector<std::size_t> refused;
    InstallFailure failure = InstallFailure::None;
    // The entry whose file failed, when failure is not None.
    std::size_t failedEntry = 0;
    // After a failed replacement, the entries whose installed file could not be put back.
    std::vector<std::size_t> notRestored;
    // False when the folder backup/ is missing: then no backup was made, and a failure leaves
    // the files replaced before it in place.
    bool backedUp = true;

    bool failed() const { return failure != InstallFailure::None; }
};

// Installs the downloaded files of entries into the updater's folder appPath (ending in "/"),
// all or nothing. The entries whose index is in leftOut (the ones whose download failed in the
// latest pass) are not installed, and their files in update/ stay for the next pass to resume.
// The downloaded files of the other entries are verified first: an unsigned one is deleted and
// its installed file stays. Then, before the first replacement, the free space is checked and
// the installed file of every entry is copied to backup/ as name + ".bak" (replacing an older
// backup). Every verified file then replaces its installed file, with the description's date as
// its modification time and the mode that file should have. A failure stops the installation:
// the files replaced before it are put back from their backups, and the downloaded files stay in
// update/; on success they are deleted, with the folders in update/ that they leave empty. Without
// backup/ no backup is made and the installation goes on all the same. Entries outside the folder
// are left alone. Throws nothing.
InstallOutcome installEntries(const std::vector<UpdateEntry>& entries, const std::string& appPath,
                              const PublisherKey& key, const std::vector<std::size_t>& leftOut);
