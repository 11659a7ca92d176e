#pragma once
#include <QDateTime>
#include <optional>
#include <string>

namespace Files {

// Copies source over target, replacing it, and gives the copy the source's modification time and
// permissions. The copy is written beside the target and renamed over it, so a failed copy leaves
// the target as it was. Returns false when the copy could not be made.
bool copyReplace(const std::string& source, const std::string& target);
// Returns false when the file could not be deleted.
bool remove(const std::string& path);
// The modification time of a file that exists and is no folder, as local time rounded down to an
// even second (the update descriptions' dates lie on a two-second grid); nothing otherwise, nor
// for a time before 1980 or after 2107, which that date format cannot hold.
std::optional<QDateTime> fileAge(const std::string& path);

} // namespace Files
