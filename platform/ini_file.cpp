#include "ini_file.h"

#include "ascii_text.h"
#include "file_descriptor.h"
#include "files.h"
#include "safe_files.h"
#include "system_error_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Line
{
    std::string_view text; // without its line end
    std::string_view eol;  // "\r\n", "\n" or empty for a last line without one
};

enum class Kind {
    Other,
    Blank,
    Comment,
    Section,
    Key,
};

struct Parsed
{
    Kind kind = Kind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed and unquoted
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool isLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

// Whether s[i] starts a double-byte character: a lead byte followed by a trail byte. A lead byte
// before anything else (a "=", a blank, the end) stands alone.
bool startsPair(std::string_view s, std::size_t i)
{
    return isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
           isTrailByte(static_cast<unsigned char>(s[i + 1]));
}

// Position of c outside double-byte characters: a GBK trail byte may be any of 0x40..0x7E, which
// holds "[", "]" and the ASCII letters.
std::size_t findSingleByte(std::string_view s, char c)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (startsPair(s, i))
            ++i;
        else if (s[i] == c)
            return i;
    }
    return std::string_view::npos;
}

// Names compare case-insensitively in ASCII only; a double-byte character compares byte by byte,
// so its trail byte is never folded.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (startsPair(a, i)) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// The name as names compare: ASCII letters outside double-byte characters folded to lower case.
std::string foldedName(std::string_view name)
{
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (startsPair(name, i))
            ++i;
        else
            folded[i] = asciiLower(folded[i]);
    }
    return folded;
}

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

Parsed parse(std::string_view text)
{
    auto t = trim(text);
    if (t.empty())
        return {Kind::Blank, {}, {}};
    if (t.front() == ';')
        return {Kind::Comment, {}, {}};
    if (t.front() == '[') {
        auto inner = t.substr(1);
        auto close = findSingleByte(inner, ']');
        return {Kind::Section, trim(inner.substr(0, close)), {}};
    }
    auto eq = findSingleByte(t, '=');
    if (eq == std::string_view::npos)
        return {Kind::Other, {}, {}};
    return {Kind::Key, trim(t.substr(0, eq)), unquote(trim(t.substr(eq + 1)))};
}

// A UTF-8 byte-order mark that an editor put before the first line; the lines start after it.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string_view withoutByteOrderMark(std::string_view content)
{
    if (content.starts_with(byteOrderMark))
        content.remove_prefix(byteOrderMark.size());
    return content;
}

// Calls f with each line of content in order.
template <typename F> void forEachLine(std::string_view content, F f)
{
    while (!content.empty()) {
        auto nl = content.find('\n');
        if (nl == std::string_view::npos) {
            f(Line{content, {}});
            break;
        }
        auto text = content.substr(0, nl);
        auto eolStart = nl;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
            --eolStart;
        }
        f(Line{text, content.substr(eolStart, nl + 1 - eolStart)});
        content.remove_prefix(nl + 1);
    }
}

std::vector<Line> splitLines(std::string_view content)
{
    std::vector<Line> lines;
    forEachLine(content, [&lines](const Line& line) { lines.push_back(line); });
    return lines;
}

std::string errorText(int err)
{
    return systemErrorText(err);
}

// The file's bytes; nothing when it does not exist. Throws std::runtime_error on other failures.
std::optional<std::string> readFile(const std::string& path)
{
    // Non-blocking: a pipe at the file's name would hold the open for as long as no one writes.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        // A parent that is no folder means the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw std::runtime_error("无法读取设置文件“" + path + "”：" + errorText(errno));
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        throw std::runtime_error("无法读取设置文件“" + path + "”：" + errorText(err));
    }
    std::string content;
    // A settings file is as long as its owner made it.
    if (!Files::readAll(fd.get(), content.max_size(), content))
        throw std::runtime_error("无法读取设置文件“" + path + "”：" + errorText(errno));
    return content;
}

// Reads never fail: an unreadable file reads as empty, like a missing one.
std::string readForQuery(const std::string& path)
{
    try {
        return readFile(path).value_or(std::string());
    } catch (const std::runtime_error&) {
        return {};
    }
}

// Index range [begin, end) of the body of the first section with this name, begin pointing at
// the header line.
struct SectionRange
{
    std::size_t header;
    std::size_t end;
};

std::optional<SectionRange> findSection(const std::vector<Line>& lines, std::string_view name)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto p = parse(lines[i].text);
        if (p.kind != Kind::Section || !sameName(p.name, name))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && parse(lines[end].text).kind != Kind::Section)
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::string_view cutAtLineBreak(std::string_view s)
{
    auto pos = s.find_first_of("\r\n");
    return pos == std::string_view::npos ? s : s.substr(0, pos);
}

std::string failureText(const std::string& path, const std::string& why)
{
    return "无法写入设置文件“" + path + "”：" + why;
}

void writeAll(int fd, std::string_view data, const std::string& path)
{
    if (!Files::writeAll(fd, data))
        throw std::runtime_error(failureText(path, errorText(errno)));
}

mode_t newFileMode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file that a write of path replaces: a link's target, as the link itself stays.
std::string writtenFile(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::canonical(path, ec);
        if (!ec)
            return resolved.string();
    }
    return path;
}

// Where a write of target puts its temporary file: beside it, hidden, named "." + the file's
// name + "." + the six letters or digits that mkstemp fills in for "XXXXXX" (the names that
// SafeFiles gives its copies, so that one cleaning finds both).
struct TemporaryName
{
    std::string folder; // with its "/", or empty for the current folder
    std::string prefix; // "." + name + "."

    explicit TemporaryName(const std::string& target)
    {
        const auto slash = target.rfind('/');
        folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        prefix = "." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    }
    std::string pattern() const { return folder + prefix + "XXXXXX"; }
};

// Writes content into a temporary file beside target and renames it over target, so a reader
// sees the old file or the new one and never a part.
void replaceFile(const std::string& path, std::string_view content)
{
    const std::string target = writtenFile(path);

    struct stat old
    {
    };
    bool exists = ::stat(target.c_str(), &old) == 0;
    // Root may write any file, but a file without write permission for us stays read-only, as
    // the rename alone would ignore its mode.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw std::runtime_error(failureText(path, errorText(errno)));

    std::string temp = TemporaryName(target).pattern();

    FileDescriptor fd(::mkstemp(temp.data()));
    if (!fd)
        throw std::runtime_error(failureText(path, errorText(errno)));
    try {
        writeAll(fd.get(), content, path);
        if (exists) {
            ::fchmod(fd.get(), old.st_mode & 07777);
            if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
                // Only root may give the file away; the content matters more than its owner.
            }
        } else {
            ::fchmod(fd.get(), newFileMode());
        }
        // On the disk before its name is: after a crash the file is the old one or the new one,
        // never an empty or a torn one.
        const bool synced = ::fsync(fd.get()) == 0;
        const int err = errno;
        const bool closed = fd.close();
        if (!synced || !closed)
            throw std::runtime_error(failureText(path, errorText(synced ? errno : err)));
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw std::runtime_error(failureText(path, errorText(errno)));
    } catch (...) {
        fd = FileDescriptor();
        ::unlink(temp.c_str());
        throw;
    }
    const TemporaryName written(target);
    if (!SafeFiles::flushFolder(written.folder.empty() ? std::string(".") : written.folder))
        throw std::runtime_error(failureText(path, "其所在的文件夹无法同步到磁盘"));
}

void refuseName(std::string_view name, const char* what)
{
    throw std::invalid_argument(std::string("设置的") + what + "名无效：“" + std::string(name) +
                                "”");
}

// A section name is written as "[name]" and must read back as itself: no "]" of its own, and no
// lead byte at its end, which would pair with the closing "]".
void checkSectionName(std::string_view name)
{
    auto t = trim(name);
    if (t.empty() || name.find_first_of("\r\n") != std::string_view::npos ||
        findSingleByte(std::string(t) + "]", ']') != t.size())
        refuseName(name, "节");
}

// A key name is written as "name=value": no "=" of its own, and no start that makes the line a
// comment or a section header.
void checkKeyName(std::string_view name)
{
    auto t = trim(name);
    if (t.empty() || name.find_first_of("\r\n") != std::string_view::npos || t.front() == ';' ||
        t.front() == '[' || findSingleByte(t, '=') != std::string_view::npos)
        refuseName(name, "键");
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    return IniText::fromFile(path_).readString(section, key, defaultValue);
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value)
{
    checkSectionName(section);
    checkKeyName(key);
    auto sectionName = trim(section);
    auto keyName = trim(key);
    // A line break would end the line early and could smuggle in further keys or sections; a
    // reader would only ever see the text before it.
    auto keptValue = cutAtLineBreak(value);

    const std::string content = readFile(path_).value_or(std::string());
    // A byte-order mark stays where it was, before the first line.
    const std::string_view body = withoutByteOrderMark(content);
    auto lines = splitLines(body);
    // New lines follow the file's own line ends; a new file gets CR LF.
    std::string_view eol = "\r\n";
    if (!lines.empty() && !lines.front().eol.empty())
        eol = lines.front().eol;

    std::vector<std::string> replaced(lines.size());
    std::vector<bool> isReplaced(lines.size(), false);
    std::string insertAfter; // text to add after line insertAt
    std::optional<std::size_t> insertAt;
    std::string appended;

    auto range = findSection(lines, sectionName);
    if (range) {
        std::optional<std::size_t> keyLine;
        std::size_t lastContent = range->header;
        for (auto i = range->header + 1; i < range->end; ++i) {
            auto p = parse(lines[i].text);
            if (p.kind == Kind::Key && !keyLine && !p.name.empty() && sameName(p.name, keyName))
                keyLine = i;
            if (p.kind == Kind::Key || p.kind == Kind::Other)
                lastContent = i;
        }
        if (keyLine) {
            auto p = parse(lines[*keyLine].text);
            replaced[*keyLine] = std::string(p.name) + "=" + std::string(keptValue);
            isReplaced[*keyLine] = true;
        } else {
            insertAt = lastContent;
            insertAfter = std::string(keyName) + "=" + std::string(keptValue);
        }
    } else {
        if (!lines.empty() && lines.back().eol.empty())
            appended += eol;
        appended += "[" + std::string(sectionName) + "]" + std::string(eol);
        appended += std::string(keyName) + "=" + std::string(keptValue) + std::string(eol);
    }

    std::string out(content.substr(0, content.size() - body.size()));
    out.reserve(content.size() + appended.size() + insertAfter.size() + 64);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isReplaced[i])
            out += replaced[i];
        else
            out += lines[i].text;
        bool insertHere = insertAt && *insertAt == i;
        out += lines[i].eol.empty() && insertHere ? eol : lines[i].eol;
        if (insertHere) {
            out += insertAfter;
            out += eol;
        }
    }
    out += appended;
    replaceFile(path_, out);
}

void IniFile::removeLeftovers()
{
    const std::string target = writtenFile(path_);
    const auto slash = target.rfind('/');
    if (slash == std::string::npos)
        SafeFiles::removeCopiesLeftBelow(".", target);
    else
        SafeFiles::removeCopiesLeftBelow(target.substr(0, slash + 1), target.substr(slash + 1));
}

std::vector<std::string> IniFile::readSectionValues(const std::string& section) const
{
    std::vector<std::string> result;
    const IniText text = IniText::fromFile(path_);
    if (const IniText::Section* found = text.findSection(section))
        for (const auto& [name, value] : found->keys)
            result.push_back(name + "=" + value);
    return result;
}

namespace {
std::atomic<std::size_t> textsParsed{0};
} // namespace

IniText::IniText(std::string_view text)
{
    ++textsParsed;
    text = withoutByteOrderMark(text);
    // The sections are counted first: a description may hold a million of them, and growing the
    // vectors step by step would touch twice the memory.
    std::size_t sectionLines = 0;
    forEachLine(text, [&sectionLines](const Line& line) {
        const auto t = trim(line.text);
        sectionLines += !t.empty() && t.front() == '[';
    });
    sections_.reserve(sectionLines);
    firstOf_.reserve(sectionLines);
    forEachLine(text, [this](const Line& line) {
        auto p = parse(line.text);
        if (p.kind == Kind::Section) {
            firstOf_.push_back(
                first_.try_emplace(foldedName(p.name), sections_.size()).first->second);
            sections_.push_back({std::string(p.name), {}});
        } else if (p.kind == Kind::Key && !p.name.empty() && !sections_.empty()) {
            sections_.back().keys.emplace_back(std::string(p.name), std::string(p.value));
        }
    });
}

IniText IniText::fromFile(const std::string& path)
{
    return IniText(readForQuery(path));
}

const IniText::Section* IniText::findSection(std::string_view name) const
{
    auto it = first_.find(foldedName(trim(name)));
    return it == first_.end() ? nullptr : &sections_[it->second];
}

const IniText::Section& IniText::firstOfName(const Section& section) const
{
    return sections_[firstOf_[static_cast<std::size_t>(&section - sections_.data())]];
}

const std::string* IniText::find(const Section& section, std::string_view key)
{
    auto wanted = trim(key);
    for (const auto& [name, value] : section.keys)
        if (sameName(name, wanted))
            return &value;
    return nullptr;
}

std::string IniText::readString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const
{
    const Section* found = findSection(section);
    const std::string* value = found ? find(*found, key) : nullptr;
    return value ? *value : defaultValue;
}

std::size_t IniText::parseCount()
{
    return textsParsed;
}
