#pragma once
#include "file_descriptor.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// File operations below a folder that follow no link on the way: each folder between the folder
// and the file is opened with O_NOFOLLOW relative to the one before it, and the file itself is
// never followed either. The folder itself may be a link (one its owner made); paths below it are
// relative, with "/" between folders, and hold no "." or ".." step. So a link planted below the
// folder can neither lead a write, a truncation, a rename or a deletion outside it; nor can a
// second name of an outside file, which is never written through; and no open waits on a pipe.
// None of these throws; a failure sets errno. An open descriptor comes with its owner, which
// closes it; an empty one is a failure.
namespace SafeFiles {

// Opens the regular file at path below folder with flags (O_RDONLY, O_WRONLY or O_RDWR, with
// O_CREAT, O_TRUNC, O_APPEND as needed), close-on-exec, never waiting in the open. A file opened
// for writing has no other name: a write through it changes no file elsewhere. With O_CREAT a
// link standing at the file's name, or a file that has another name too, is the stale file it
// stands for: the name is removed and a new file created in its place, and what it pointed to or
// shared is left alone. Without O_CREAT such a file fails for writing (EMLINK). Anything but a
// regular file there (a folder, a pipe, a device) fails. Empty on failure.
FileDescriptor openBelow(const std::string& folder, const std::string& path, int flags,
                         mode_t mode = 0644);

// Makes way at path below folder for a file of the caller's own: anything standing at the name
// but a regular file with no other name (a link, a file that another name shares, a pipe, a
// socket, a device, a folder with all it holds) is removed, following no link. True when the
// name is free afterwards or holds such a file.
bool makeWayBelow(const std::string& folder, const std::string& path);

// openBelow with O_CREAT for a file of the caller's own, after makeWayBelow: whatever stood at
// its name, the file opened is a regular one of its own. Empty on failure.
FileDescriptor openOwnBelow(const std::string& folder, const std::string& path, int flags,
                            mode_t mode = 0644);

// Creates the folders below folder that path leads through (every step but the last, the file's
// name). A link standing where one of them goes is removed and the folder made in its place; a
// file there fails. True when they all stand as folders afterwards.
bool makeFoldersBelow(const std::string& folder, const std::string& path);

// Removes the file at path below folder; a link there is removed itself, never what it points
// to. False when nothing was removed (ENOENT when nothing stood there).
bool removeBelow(const std::string& folder, const std::string& path);

// Removes the folders below folder that path leads through, deepest first, as far as they are
// empty; folder itself stays.
void removeEmptyFoldersBelow(const std::string& folder, const std::string& path);

// Copies the open regular file source, from its first byte, to path below folder, replacing the
// file that stands there (a link, or a name that another file shares, is replaced, never written
// through; a folder, a pipe, a device or a socket there fails), with the source's permissions and
// modification time. The copy is written beside the target under a hidden name of its own
// (".<name>.XXXXXX"), flushed to the disk, renamed over the target, and the folder flushed: a
// crash at any moment leaves the old file or the new one, never part of it. accept, when given,
// is shown the written copy (open for reading and writing) before it is flushed: the bytes it
// checks there are the ones that take the target's place, whatever happens to the source
// meanwhile; it may change the copy's permissions and time, and when it returns false the copy
// is removed and the target stays. beforeRename runs once the copy is flushed, right before the
// rename. False, with the target as it was and no copy left, when the copy cannot be made or is
// not accepted.
bool copyReplaceBelow(int source, const std::string& folder, const std::string& path,
                      const std::function<void()>& beforeRename = {},
                      const std::function<bool(int copy)>& accept = {});

// Removes the hidden copies that copyReplaceBelow left for path below folder when it was stopped
// before its rename.
void removeCopiesLeftBelow(const std::string& folder, const std::string& path);
// The same for each of paths, reading each folder they lie in once.
void removeCopiesLeftBelow(const std::string& folder, const std::vector<std::string>& paths);

// Flushes the folder at path below folder to the disk, so that the names made or removed in it
// last. False when it cannot be opened or flushed.
bool flushFolder(const std::string& folder, const std::string& path = {});

} // namespace SafeFiles
