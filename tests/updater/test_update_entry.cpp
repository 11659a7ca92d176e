/*
 * Checks that readUpdateEntries builds every entry from a single parse of the description: section
 * names become entry names, and each entry reads its date, size and signature. A path is set only
 * for names that stay inside the folder.
 */
#include "file_bytes.h"
#include "ini_file.h"
#include "update_entry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(UpdateEntries, AreReadFromOneParseWithTheFileSemanticsOfEveryKey)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/update.ini";
    // Duplicate size keys (first wins), a quoted signature, a key in other case, an unnamed
    // section, a negative size, 2^64 and 2^64 - 1, and a name leading out with "..".
    writeBytes(path, "[a.dll]\r\nDateTime = 03/10/26 10:20:30\r\nsize=5\r\nsize=6\r\n"
                     "signature=\"ab\"\r\n"
                     "[b.dll]\r\nsize=12x\r\n"
                     "[]\r\nsize=1\r\n"
                     "[c.dll]\r\nsize=-1\r\n"
                     "[A.DLL]\r\ndatetime=never read\r\n"
                     "[d.dll]\r\nsize=18446744073709551616\r\n"
                     "[e.dll]\r\nsize=18446744073709551615\r\n"
                     "[..\\x]\r\nsize=0\r\n");
    const std::size_t parsesBefore = IniText::parseCount();

    const std::vector<UpdateEntry> entries = readUpdateEntries(path);

    // parseCount counts every parse, so exactly one parse was made for all the sections.
    EXPECT_EQ(IniText::parseCount() - parsesBefore, 1u);
    const struct
    {
        const char* name;
        const char* dateTime;
        std::optional<std::uint64_t> size;
        const char* signature;
        bool inside;
    } expected[] = {
        {"a.dll", "03/10/26 10:20:30", 5, "ab", true},
        {"b.dll", "", std::nullopt, "", true},
        {"c.dll", "", std::nullopt, "", true},
        // A repeated name reads its first section, whatever the case.
        {"A.DLL", "03/10/26 10:20:30", 5, "ab", true},
        {"d.dll", "", std::nullopt, "", true},
        {"e.dll", "", 18446744073709551615u, "", true},
        {"..\\x", "", 0, "", false},
    };
    // Eight sections give seven entries: the unnamed section yields none.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].dateTime, expected[i].dateTime);
        EXPECT_EQ(entries[i].size, expected[i].size);
        EXPECT_EQ(entries[i].signature, expected[i].signature);
        EXPECT_EQ(entries[i].path.has_value(), expected[i].inside);
    }
}

} // namespace
