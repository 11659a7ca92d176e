/*
 * Turns an entry name of the update description into a relative path below the updater's folder,
 * or rejects it, and tells whether a path falls on the updater's own files. entryPath walks the
 * bytes once: code page 936 pairs are copied whole, other bytes are checked and "\" becomes "/". A
 * second walk then looks for ".." steps. isUpdatersOwnPath finds the first step that is not empty
 * or "." and compares it, in any case, with four fixed names.
 */
#include "entry_names.h"

#include "ascii_text.h"

namespace {

bool isLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

} // namespace

std::optional<std::string> entryPath(std::string_view name)
{
    std::string path;
    path.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // A lead byte followed by a trail byte is copied as one character, so a 0x5C second byte
        // is never turned into "/". A lead byte at the end, or before a byte outside the trail
        // range, falls through to the single-byte checks below.
        if (isLeadByte(c) && i + 1 < name.size() &&
            isTrailByte(static_cast<unsigned char>(name[i + 1]))) {
            path += name[i];
            path += name[++i];
            continue;
        }
        if (c < 0x20 || c == 0x7F || c == ':')
            return std::nullopt;
        path += c == '\\' ? '/' : name[i];
    }
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    // Only a whole step equal to ".." is refused: "sub\..\a" becomes "sub/../a" and gives nothing,
    // while "a..b" and "..." pass.
    std::string_view rest = path;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view step = rest.substr(0, slash);
        if (step == "..")
            return std::nullopt;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return path;
}

bool isUpdatersOwnPath(std::string_view path)
{
    std::string_view first;
    // Empty and "." steps are skipped: in "./UPDATE/x" the first step is "UPDATE". A path of only
    // such steps leaves first empty or ".", which matches none of the names.
    while (!path.empty()) {
        const auto slash = path.find('/');
        first = path.substr(0, slash);
        if (!first.empty() && first != ".")
            break;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    // The sizes must match, so the prefix test becomes a case-blind equality: "Update.ini"
    // matches, "updates" does not.
    for (std::string_view own : {"update", "backup", "update.ini", "install.journal"})
        if (first.size() == own.size() && startsWithNoCase(first, own))
            return true;
    return false;
}
