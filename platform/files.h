#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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

// Writes all of bytes to fd, again after an interrupted or a short write. False when a write
// fails, with errno from it (EIO when a write takes nothing); what came before it stays written.
// Throws nothing.
bool writeAll(int fd, std::string_view bytes);

// Reads fd from where it stands to its end into bytes, again after an interrupted read, reading
// at most one byte more than limit. False when a read fails, with errno from it, or when there
// are more than limit bytes (EFBIG); bytes holds what was read then. Never waits for more when a
// read on a descriptor opened with O_NONBLOCK finds nothing (EAGAIN): that fails too. Throws
// std::bad_alloc only.
bool readAll(int fd, std::size_t limit, std::string& bytes);

} // namespace Files
