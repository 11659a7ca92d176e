/*
 * Checks, case by case, how an update entry's name becomes a relative path and which paths belong
 * to the updater itself. Each table row goes through entryPath or isUpdatersOwnPath and is
 * compared with the expected result, with SCOPED_TRACE naming the failing input.
 */
#include "entry_names.h"

#include <gtest/gtest.h>

namespace {

TEST(EntryNames, BackslashesBecomeSlashesAndNamesLeadingOutAreRefused)
{
    struct Case
    {
        std::string name;
        // The path with forward slashes; nullopt means entryPath must refuse the name.
        std::optional<std::string> path;
    };
    // The refused names cover empty names, parent steps, rooted, UNC, drive-letter and stream
    // forms, an embedded NUL, and control bytes. Double-byte characters keep a 0x5C trail byte
    // untouched.
    const Case cases[] = {
        {"zelmora.exe", "zelmora.exe"},
        {"skin\\new.sui", "skin/new.sui"},
        {"a/b\\c.dll", "a/b/c.dll"},
        {"..foo\\bar..", "..foo/bar.."},
        // 0x5C as the second byte of a code page 936 character is part of it.
        {"\x81\x5C.dll", "\x81\x5C.dll"},
        {"\xB2\xE2\\a.dll", "\xB2\xE2/a.dll"},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"..\\zelmora.exe", std::nullopt},
        {"skin\\..\\..\\zelmora.exe", std::nullopt},
        {"skin/..", std::nullopt},
        {"\\zelmora.exe", std::nullopt},
        {"\\\\server\\share\\a.exe", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"C:\\Windows\\a.dll", std::nullopt},
        {"C:a.dll", std::nullopt},
        {"a.exe:stream", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\tb.dll", std::nullopt},
        {"skin\\\x1B[2Ja.dll", std::nullopt},
        {"a.dll\x7F", std::nullopt},
        // A lead byte does not swallow a "/" that follows it.
        {"\x81/..", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entryPath(c.name), c.path);
    }
}

TEST(EntryNames, TheUpdatersOwnFilesAndFoldersAreNoEntrysPlace)
{
    struct Case
    {
        std::string path;
        bool own;
    };
    // True only at the top level, in any case and after leading "./" and repeated slashes: the
    // journal, update.ini, and the update or backup folders or anything beneath them. Look-alike
    // names and the same names under another folder are false.
    const Case cases[] = {
        {"install.journal", true},
        {"update.ini", true},
        {"Update.INI", true},
        {"update", true},
        {"update/big1.bin", true},
        {"BACKUP/zelmora.bak", true},
        {"./install.journal", true},
        {".//update/update.ini", true},
        {"install.journal/x", true},
        {"pages/install.journal", false},
        {"pages/update/update.ini", false},
        {"updates/a.txt", false},
        {"update.ini.txt", false},
        {"backup.txt", false},
        {"zelmora", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isUpdatersOwnPath(c.path), c.own);
    }
}

} // namespace
