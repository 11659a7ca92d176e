/*
 * Finds the running program's folder from the /proc/self/exe link, falling back to "./" when
 * unreadable.
 */
#include "app_path.h"

#include <filesystem>
#include <system_error>

std::string AppPath()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    auto dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}
