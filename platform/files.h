#pragma once
#include <optional>
#include <QDateTime>
#include <string>

namespace Files {

// Copies source over target, replacing it, and gives the copy the source's modification time.
// Returns false when the copy could not be made.
bool copyReplace(const std::string& source, const std::string& target);
// Returns false when the file could not be deleted.
bool remove(const std::string& path);
// The modification time of a file that exists and is no folder, as local time rounded down to the
// MS-DOS two-second grid; nothing otherwise.
std::optional<QDateTime> fileAge(const std::string& path);

} // namespace Files
