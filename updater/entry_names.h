#pragma once
#include <optional>
#include <string>
#include <string_view>

// The path below the updater's folder that an entry name of the update description stands for.
// The description's entry names separate folders with "\" as well as "/": each "\" becomes "/"
// (a 0x5C byte that is the second byte of a code page 936 character is part of that character and
// stays). Nothing when the name would lead outside the folder: an empty name, an absolute one
// ("/" or "\" first, "\\server" too), a drive letter or any other ":" (which the names of the
// description never hold), a ".." step anywhere, or a control byte (NUL among them). What the
// updater reads back from its own files (the journal, the saved description) is checked the same.
// "sub\a.dll" gives "sub/a.dll"; "..\a.dll", "C:a.dll" and "/etc/passwd" give nothing.
std::optional<std::string> entryPath(std::string_view name);

// True when path (an entry's path, see entryPath) leads to where the updater keeps its own files:
// its first step is "update" or "backup" (the folders it downloads into and backs up into), or
// "update.ini" or "install.journal", whose downloads in update/ would stand at the names of the
// saved description and the installation's journal. Letters compare in any case, and "." or
// empty steps before the first do not count. Such an entry is neither downloaded nor installed.
bool isUpdatersOwnPath(std::string_view path);
