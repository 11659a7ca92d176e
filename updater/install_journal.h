#pragma once
#include "file_descriptor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The record of an installation in progress, kept in update/ so that an updater killed in the
// middle of one finds at its next start what it was doing: which files it replaces, what each
// backup held, and how far it came. The list is written and flushed before the first backup, each
// backup's length and digest are appended as it is made, each later stage is appended and flushed
// (with what came before it) before the files change again, and the record is removed once the
// installation ended. A record whose list was not written whole stands for an installation that
// changed nothing yet. Whoever can write update/ can write a record too: a reader trusts no path
// and no digest of it further than the installation's own checks allow.
class InstallJournal
{
public:
    enum class Stage {
        Backup,      // the backups are being made: no installed file has changed yet
        Replacement, // the installed files are being replaced
        Done,        // every file is in place; the downloads are being removed
    };

    // A file's length and SHA-256 digest.
    struct Digest
    {
        std::uint64_t size = 0;
        std::array<unsigned char, 32> sha256{};
        bool operator==(const Digest&) const = default;
    };

    struct Item
    {
        // The entry's path below the program folder, "/" between folders (code page 936).
        std::string path;
        // True: its download replaces the installed file; false: the file is only backed up.
        bool replaced = true;
        // True when an installed file stood there before the installation.
        bool existed = false;
        // What its backup in backup/ held when it was made; nothing when none was recorded.
        std::optional<Digest> backup = std::nullopt;
    };

    struct Record
    {
        // True when the installed files were backed up to backup/ before any was replaced.
        bool backedUp = false;
        std::vector<Item> items;
        Stage stage = Stage::Backup;
    };

    // The record's name in update/.
    static constexpr const char* FileName = "install.journal";

    // The longest record read or written: four times the longest update description, whose
    // entries the items are.
    static const std::size_t MaxBytes;

    // Writes a new record of record.items in the folder update (a record left there is replaced)
    // and flushes it to the disk. Throws std::runtime_error when it cannot be written, or when
    // the record could grow past MaxBytes.
    InstallJournal(std::string update, const Record& record);
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;
    ~InstallJournal();

    // Records that the backup of the item at index item of the list was made and holds digest;
    // flushed with the next stage. Throws std::runtime_error when it cannot be written.
    void backedUp(std::size_t item, const Digest& digest);
    // Records that the installation reached stage, flushed to the disk, after everything
    // recorded before it, before it returns. Throws std::runtime_error when it cannot be written.
    void reach(Stage stage);
    // The same for the record left in the folder update, whose installation a recovery goes on
    // with. Throws std::runtime_error when it cannot be written.
    static void reachLeft(const std::string& update, Stage stage);
    // Removes the record: the installation ended. Throws nothing.
    void remove();

    // The record left in the folder update, or nothing when there is none. A record whose list
    // was not written whole, one longer than MaxBytes or one that cannot be read is removed and
    // read as none; a backup line that names no item of the list is none. Throws nothing.
    static std::optional<Record> read(const std::string& update);
    // Removes the record left in the folder update. Throws nothing.
    static void discard(const std::string& update);

private:
    std::string update_;
    FileDescriptor fd_;
};
