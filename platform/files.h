#pragma once
#include <QDateTime>
#include <optional>
#include <string>

namespace Files {

// Copies source over target, replacing it, and gives the copy the source's modification time and
// permissions. The copy is written beside the target and renamed over it, so a failed copy leaves
// the target as it was; the copy reaches the disk before the rename, and the rename before the
// call returns. Returns false when the copy could not be made (or the rename not flushed).
bool copyReplace(const std::string& source, const std::string& target);
// Flushes the folder that holds path (the text before its last "/") to the disk, so that a
// rename or a new name in it survives a crash. False when the folder cannot be flushed.
bool syncFolderOf(const std::string& path);
// Returns false when the file could not be deleted.
bool remove(const std::string& path);
// The modification time of a file that exists and is no folder, as local time rounded down to the
// MS-DOS two-second grid; nothing otherwise, nor for a time that the MS-DOS format cannot hold
// (before 1980 or after 2107).
std::optional<QDateTime> fileAge(const std::string& path);

} // namespace Files
