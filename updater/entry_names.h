#pragma once
#include <optional>
#include <string>
#include <string_view>

// The path below the updater's folder that an entry name of the update description stands for.
// The description is written for Windows, so "\" may stand between folders: it becomes "/" (a
// 0x5C byte that is the second byte of a code page 936 character is part of that character and
// stays). Nothing when the name would lead outside the folder: an empty name, an absolute one
// ("/" or "\" first, "\\server" too), a drive or any other ":" (which no Windows file name has),
// a ".." step anywhere, or a NUL byte.
// "sub\a.dll" gives "sub/a.dll"; "..\a.dll", "C:a.dll" and "/etc/passwd" give nothing.
std::optional<std::string> entryPath(std::string_view name);
