#pragma once
#include <optional>
#include <string>
#include <vector>

// The record of an installation in progress, kept in update/ so that an updater killed in the
// middle of one finds at its next start what it was doing: which files it replaces, and how far it
// came. The list is written and flushed before the first backup, each later stage is appended and
// flushed before the files change again, and the record is removed once the installation ended.
// A record whose list was not written whole stands for an installation that changed nothing yet.
class InstallJournal
{
public:
    enum class Stage {
        Backup,      // the backups are being made: no installed file has changed yet
        Replacement, // the installed files are being replaced
        Done,        // every file is in place; the downloads are being removed
    };

    struct Item
    {
        // The entry's path below the program folder, "/" between folders (code page 936).
        std::string path;
        // True: its download replaces the installed file; false: the file is only backed up.
        bool replaced = true;
        // True when an installed file stood there before the installation.
        bool existed = false;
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

    // Writes a new record of record.items in the folder update (a record left there is replaced)
    // and flushes it to the disk. Throws std::runtime_error when it cannot be written.
    InstallJournal(std::string update, const Record& record);
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;
    ~InstallJournal();

    // Records that the installation reached stage, flushed to the disk before it returns.
    // Throws std::runtime_error when it cannot be written.
    void reach(Stage stage);
    // Removes the record: the installation ended. Throws nothing.
    void remove();

    // The record left in the folder update, or nothing when there is none. A record whose list
    // was not written whole is removed and read as none. Throws nothing.
    static std::optional<Record> read(const std::string& update);
    // Removes the record left in the folder update. Throws nothing.
    static void discard(const std::string& update);

private:
    std::string update_;
    int fd_ = -1;
};
