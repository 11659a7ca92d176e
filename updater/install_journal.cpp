/*
 * Writes and reads the install journal as lines of text: a heading, a backed-up flag, one line per
 * item, "end of list", and then appended backup and stage lines. The constructor writes the list
 * and flushes both the file and its folder. backedUp appends without flushing, and reach flushes
 * before and after each stage line. reachLeft appends to a journal found on the disk. read parses
 * whatever whole lines there are, and discards a file that is too long or has no whole list. Paths
 * are escaped so that none can break a line.
 */
#include "install_journal.h"

#include "files.h"
#include "safe_files.h"
#include "update_entry.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The first line must equal this exactly, or parse rejects the whole record.
constexpr std::string_view Heading = "zelmora install journal 1";
constexpr std::string_view ListEnd = "end of list";
constexpr std::string_view BackupWord = "backup ";
// "backup <item> <size> <digest>\n" at its longest, and the stage lines.
constexpr std::size_t BackupLineBytes = BackupWord.size() + 20 + 1 + 20 + 1 + 64 + 1;
// "stage replacement\n" and "stage done\n" together take 29 bytes, within this allowance.
constexpr std::size_t StageLinesBytes = 64;
constexpr char Hex[] = "0123456789abcdef";

// A path as one word of a line: control bytes, spaces and "%" as "%XX".
std::string escaped(std::string_view path)
{
    static constexpr char Upper[] = "0123456789ABCDEF";
    std::string text;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // A newline becomes "%0A", a space "%20" and "%" itself "%25". Bytes above 0x7F pass
        // unchanged, so multibyte path bytes keep their form.
        if (byte <= 0x20 || byte == 0x7F || c == '%') {
            text += '%';
            text += Upper[byte >> 4];
            text += Upper[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<std::string> unescaped(std::string_view text)
{
    // Only uppercase digits are read, as escaped writes them, so "%2f" makes the path, and with it
    // the record, unreadable.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        // A "%" needs two bytes after it: in "a%4", i is 1 and the size is 3, so it fails.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = digit(text[i + 1]), low = digit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

const char* stageWord(InstallJournal::Stage stage)
{
    switch (stage) {
    case InstallJournal::Stage::Backup:
        return "backup";
    case InstallJournal::Stage::Replacement:
        return "replacement";
    case InstallJournal::Stage::Done:
        return "done";
    }
    // Reached only by a value outside the three enumerators, giving an empty stage word.
    return "";
}

void writeAll(int fd, std::string_view bytes)
{
    if (!Files::writeAll(fd, bytes))
        throw std::runtime_error("cannot write the install journal");
}

std::optional<std::string> readAll(const std::string& update)
{
    const FileDescriptor fd = SafeFiles::openBelow(update, InstallJournal::FileName, O_RDONLY);
    if (!fd)
        return std::nullopt;
    // A read that fails midway leaves a record cut short, which reads as one not written whole.
    std::string bytes;
    // Only a file past MaxBytes gives nothing here; bytes read before any other failure go on to
    // parse.
    if (!Files::readAll(fd.get(), InstallJournal::MaxBytes, bytes) && errno == EFBIG)
        return std::nullopt;
    return bytes;
}

std::optional<std::uint64_t> decimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing bytes such as "12x", and an empty text is refused explicitly.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string lineOfBackup(std::size_t item, const InstallJournal::Digest& digest)
{
    // For example, item 3 of size 1024 gives "backup 3 1024 " followed by 64 lowercase hex digits
    // and a newline.
    std::string line = std::string(BackupWord) + std::to_string(item) + " " +
                       std::to_string(digest.size) + " ";
    for (unsigned char byte : digest.sha256) {
        line += Hex[byte >> 4];
        line += Hex[byte & 15];
    }
    return line + "\n";
}

// "<item> <size> <digest>": the digest of the backup of that item of the list. A line that is
// not of this form or names no item of the list is none of ours, and records nothing.
void recordBackup(std::string_view words, InstallJournal::Record& record)
{
    const auto first = words.find(' ');
    const auto second = words.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return;
    const auto item = decimal(words.substr(0, first));
    const auto size = decimal(words.substr(first + 1, second - first - 1));
    const std::string_view hex = words.substr(second + 1);
    InstallJournal::Digest digest;
    // The index check keeps a stray line from writing outside items, and the digest must be
    // exactly 64 hex digits.
    if (!item || !size || *item >= record.items.size() || hex.size() != 2 * digest.sha256.size())
        return;
    digest.size = *size;
    for (std::size_t i = 0; i < digest.sha256.size(); ++i) {
        // Only lowercase digits are found, matching what lineOfBackup writes.
        const auto high = std::string_view(Hex).find(hex[2 * i]);
        const auto low = std::string_view(Hex).find(hex[2 * i + 1]);
        if (high == std::string_view::npos || low == std::string_view::npos)
            return;
        digest.sha256[i] = static_cast<unsigned char>(high * 16 + low);
    }
    // A later line for the same item replaces the earlier digest.
    record.items[*item].backup = digest;
}

// The record in bytes; nothing unless its list stands whole. Only whole lines count: a stage
// line cut off by a crash is a stage not reached.
std::optional<InstallJournal::Record> parse(std::string_view bytes)
{
    InstallJournal::Record record;
    bool headed = false, listed = false;
    // Each pass consumes one line through its newline; bytes after the last newline are never
    // looked at.
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;
         bytes.remove_prefix(end + 1)) {
        const std::string_view line = bytes.substr(0, end);
        if (!headed) {
            if (line != Heading)
                return std::nullopt;
            headed = true;
        } else if (!listed) {
            if (line == ListEnd) {
                listed = true;
            } else if (line == "backed up" || line == "not backed up") {
                // Whichever flag line comes last in the list is the one kept.
                record.backedUp = line == "backed up";
            } else {
                // "replace|backup existed|new path"
                const auto first = line.find(' ');
                const auto second = line.find(' ', first + 1);
                if (first == std::string_view::npos || second == std::string_view::npos)
                    return std::nullopt;
                const std::string_view kind = line.substr(0, first);
                const std::string_view state = line.substr(first + 1, second - first - 1);
                auto path = unescaped(line.substr(second + 1));
                if ((kind != "replace" && kind != "backup") ||
                    (state != "existed" && state != "new") || !path || path->empty())
                    return std::nullopt;
                // The fields go in declaration order: path, replaced, existed, backup.
                record.items.push_back(
                    {std::move(*path), kind == "replace", state == "existed", std::nullopt});
            }
        } else if (line.substr(0, BackupWord.size()) == BackupWord) {
            recordBackup(line.substr(BackupWord.size()), record);
        } else if (line == "stage replacement") {
            record.stage = InstallJournal::Stage::Replacement;
        } else if (line == "stage done") {
            record.stage = InstallJournal::Stage::Done;
        }
    }
    // A file that ends before "end of list" is read as no record at all.
    if (!listed)
        return std::nullopt;
    return record;
}

void flushed(int fd)
{
    // fdatasync writes the appended data and the file's size, which is all that appended lines
    // need.
    if (::fdatasync(fd) != 0)
        throw std::runtime_error("cannot flush the install journal");
}

} // namespace

const std::size_t InstallJournal::MaxBytes = 4 * MaxDescriptionBytes;

InstallJournal::InstallJournal(std::string update, const Record& record)
    : update_(std::move(update))
{
    std::string text =
        std::string(Heading) + "\n" + (record.backedUp ? "backed up\n" : "not backed up\n");
    for (const Item& item : record.items)
        text += std::string(item.replaced ? "replace " : "backup ") +
                (item.existed ? "existed " : "new ") + escaped(item.path) + "\n";
    text += std::string(ListEnd) + "\n";
    std::size_t backups = 0;
    for (const Item& item : record.items)
        backups += item.existed ? 1 : 0;
    // Space is reserved for every line that can still be appended: one backup line per item that
    // existed, plus the stage lines. So later writes never grow the file past what read accepts;
    // ten existing items, for example, reserve 1140 + 64 bytes.
    if (text.size() + backups * BackupLineBytes + StageLinesBytes > MaxBytes)
        throw std::runtime_error("the install journal would be too long");
    // O_TRUNC clears any record left from before, so only this list is read later.
    fd_ = SafeFiles::openOwnBelow(update_, FileName, O_WRONLY | O_TRUNC);
    if (!fd_)
        throw std::runtime_error("cannot create the install journal");
    try {
        writeAll(fd_.get(), text);
        // Flushing the folder makes the file's name last, not only its bytes, before any backup is
        // made.
        if (::fsync(fd_.get()) != 0 || !SafeFiles::flushFolder(update_))
            throw std::runtime_error("cannot flush the install journal");
    } catch (...) {
        // A list not flushed whole is removed so that no half record stays behind.
        remove();
        throw;
    }
}

InstallJournal::~InstallJournal() = default;

void InstallJournal::backedUp(std::size_t item, const Digest& digest)
{
    // Not flushed here: the next reach flushes this line before writing its stage.
    writeAll(fd_.get(), lineOfBackup(item, digest));
}

void InstallJournal::reach(Stage stage)
{
    // What came before the stage lasts before the stage does: a stage on the disk never stands
    // for backups whose digests were lost.
    flushed(fd_.get());
    writeAll(fd_.get(), std::string("stage ") + stageWord(stage) + "\n");
    // The second flush makes the stage line itself durable before reach returns.
    flushed(fd_.get());
}

void InstallJournal::reachLeft(const std::string& update, Stage stage)
{
    // O_APPEND puts the stage after whatever the interrupted run managed to write.
    const FileDescriptor fd = SafeFiles::openBelow(update, FileName, O_WRONLY | O_APPEND);
    if (!fd)
        throw std::runtime_error("cannot open the install journal");
    writeAll(fd.get(), std::string("stage ") + stageWord(stage) + "\n");
    flushed(fd.get());
}

void InstallJournal::remove()
{
    // The descriptor is dropped first, then the file is removed by its name.
    fd_ = FileDescriptor();
    discard(update_);
}

std::optional<InstallJournal::Record> InstallJournal::read(const std::string& update)
{
    const std::optional<std::string> bytes = readAll(update);
    if (!bytes) {
        // A record too long for any installation to have written, or none that can be read, is
        // damage: it would only stand in the way of the next one.
        discard(update);
        return std::nullopt;
    }
    std::optional<Record> record = parse(*bytes);
    // A record that does not parse is removed just like an unreadable one.
    if (!record)
        discard(update);
    return record;
}

void InstallJournal::discard(const std::string& update)
{
    // The folder is flushed only when a file was actually removed, so that the removal lasts.
    if (SafeFiles::removeBelow(update, FileName))
        SafeFiles::flushFolder(update);
}
