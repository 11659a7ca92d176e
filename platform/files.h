#pragma once
#include <cstdint>
#include <string>

namespace Files {

// Returns false when the file could not be deleted.
bool remove(const std::string& path);
// True when path names a regular file (after links), or a folder.
bool isRegularFile(const std::string& path);
bool isFolder(const std::string& path);
// The size of the file at path in bytes; 0 when there is none.
std::uint64_t sizeOf(const std::string& path);
// Creates the folders that path (relative, "/" between folders, its last step the file's name)
// needs below base, which must exist as a folder: base itself is never created. True when they
// all stand as folders afterwards. Throws nothing.
bool makeSubfolders(const std::string& base, const std::string& path);

} // namespace Files
