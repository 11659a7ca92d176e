/*
 * Tests IniFile, sectionNames and IniText against settings files held as raw bytes. Each test
 * writes the bytes with writeBytes, acts through IniFile and compares the exact bytes, the
 * folder's entries or the error messages afterwards. Lookups match names regardless of case and
 * surrounding spaces and use the first matching section and key. Writes keep every other line, the
 * file's line ends and its mode. A write goes through a temporary file beside the target: a failed
 * or killed write leaves the old file whole, and removeLeftovers later removes only such temporary
 * files.
 */
#include "file_bytes.h"
#include "ini_file.h"
#include "ini_sections.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the folder's direct entry names, sorted so the result does not depend on iteration
// order. Tests compare it with the whole expected list to show that no temporary file was left
// beside the settings file.
std::vector<std::string> folderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own temporary folder, which is removed with the fixture. SetUp asserts the
// folder exists so that no test writes anywhere else.
class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Joins a name under the temporary folder. A name may hold "/", as in "plain/setup.ini", to
    // reach below an entry.
    std::string path(const std::string& name) const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir dir;
};

// One file with the cases of the settings rules, with CR LF line ends.
const std::string profile = "; leading comment\r\n"
                            "[Tosk]\r\n"
                            ";SubSys=commented out\r\n"
                            "  SubSys =  main  \r\n"
                            "exe=\"zelmora\"\r\n"
                            "single='quoted'\r\n"
                            "half=\"open\r\n"
                            "inner=a\"b\"\r\n"
                            "Key=first\r\n"
                            "KEY=second\r\n"
                            "empty=\r\n"
                            "no equals sign\r\n"
                            "raw=\xD6\xD0\xCE\xC4\r\n"
                            "\r\n"
                            " [ Update ] trailing text\r\n"
                            "srvA=http://a/\r\n"
                            "[tosk]\r\n"
                            "onlyInSecond=x\r\n"
                            "[\x81\x41]\r\n"
                            "k=gbk trail A\r\n"
                            "[\x81\x61]\r\n"
                            "k=gbk trail a\r\n"
                            "[\x81\x5D]\r\n"
                            "k=gbk trail bracket\r\n";

// Each row is a lookup and its expected result. The value is trimmed and loses one pair of
// matching quotes ("zelmora", 'quoted'), while an unmatched or inner quote stays. The first of two
// keys that differ only in case wins. Commented lines and lines without "=" are no keys. The
// second [tosk] header is never searched, so onlyInSecond falls back to the default. " [ Update ]
// trailing text" still names the section "update".
TEST_F(IniFileTest, ReadsByProfileRules)
{
    writeBytes(path("p.ini"), profile);
    IniFile ini(path("p.ini"));
    struct Case
    {
        std::string section, key, expected;
    } cases[] = {
        {"tosk", "subsys", "main"},
        {"TOSK", "EXE", "zelmora"},
        {" Tosk ", " exe ", "zelmora"},
        {"tosk", "single", "quoted"},
        {"tosk", "half", "\"open"},
        {"tosk", "inner", "a\"b\""},
        {"tosk", "key", "first"},
        {"tosk", "empty", ""},
        {"tosk", "raw", "\xD6\xD0\xCE\xC4"},
        {"tosk", "no equals sign", "default"},
        {"tosk", "missing", "default"},
        {"tosk", "onlyInSecond", "default"},
        {"update", "SRVA", "http://a/"},
        {"missing", "k", "default"},
        {"\x81\x41", "k", "gbk trail A"},
        {"\x81\x61", "k", "gbk trail a"},
        {"\x81\x5D", "k", "gbk trail bracket"},
    };
    // Streams the section and key after each check so that a failure shows which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected)
            << "[" << c.section << "] " << c.key;
}

// sectionNames keeps every header in file order, including "Tosk" and "tosk" as two entries, and
// leaves out the empty "[]" header. readSectionValues reads only the first matching section. Keys
// keep their file spelling, values are trimmed and unquoted as readString gives them, duplicates
// stay, and comment lines and lines without "=" are dropped.
TEST_F(IniFileTest, ListsSectionsAndKeyLinesInFileOrder)
{
    writeBytes(path("p.ini"), profile + "[]\r\nx=1\r\n");
    IniFile ini(path("p.ini"));
    EXPECT_EQ(
        sectionNames(path("p.ini")),
        (std::vector<std::string>{"Tosk", "Update", "tosk", "\x81\x41", "\x81\x61", "\x81\x5D"}));
    EXPECT_EQ(ini.readSectionValues("TOSK"),
              (std::vector<std::string>{"SubSys=main", "exe=zelmora", "single=quoted",
                                        "half=\"open", "inner=a\"b\"", "Key=first", "KEY=second",
                                        "empty=", "raw=\xD6\xD0\xCE\xC4"}));
    EXPECT_EQ(ini.readSectionValues("update"), (std::vector<std::string>{"srvA=http://a/"}));
    EXPECT_TRUE(ini.readSectionValues("missing").empty());
}

// A missing file reads as empty rather than raising. The first write creates it with CR LF line
// ends. The folder listing shows that the file stands alone, with no temporary file beside it.
TEST_F(IniFileTest, MissingFileReadsEmptyAndWriteCreatesIt)
{
    IniFile ini(path("setup.ini"));
    EXPECT_EQ(ini.readString("playinfo", "qx1", "0"), "0");
    EXPECT_TRUE(sectionNames(path("setup.ini")).empty());
    EXPECT_TRUE(ini.readSectionValues("playinfo").empty());

    ini.writeString("playinfo", "qx1", "12");
    EXPECT_EQ(readBytes(path("setup.ini")), "[playinfo]\r\nqx1=12\r\n");
    EXPECT_EQ(ini.readString("PLAYINFO", "QX1", "0"), "12");
    EXPECT_EQ(folderEntries(dir.path().toStdString()), std::vector<std::string>{"setup.ini"});
}

// Four writes against one file. The indented " x = 1" becomes "x=10": the file's spelling "x" is
// kept over the requested "X", and the later duplicate is left alone. A new key goes after "y=2",
// before the blank line. The bytes \xC9\xFD are stored unchanged. An unknown section is appended
// at the end of the file.
TEST_F(IniFileTest, WriteKeepsEveryOtherLineAndItsOrder)
{
    writeBytes(path("setup.ini"), "; top\r\n"
                                  "[A]\r\n"
                                  "  x = 1\r\n"
                                  "; note\r\n"
                                  "x=duplicate\r\n"
                                  "y=2\r\n"
                                  "\r\n"
                                  "[B]\r\n"
                                  "z=3\r\n");
    IniFile ini(path("setup.ini"));
    ini.writeString("a", "X", "10");       // first matching key, its spelling kept
    ini.writeString("A", "new", "n");      // after the section's last key, before the blank
    ini.writeString("b", "z", "\xC9\xFD"); // bytes as they are
    ini.writeString("C", "k", "v");        // a new section at the end
    EXPECT_EQ(readBytes(path("setup.ini")), "; top\r\n"
                                            "[A]\r\n"
                                            "x=10\r\n"
                                            "; note\r\n"
                                            "x=duplicate\r\n"
                                            "y=2\r\n"
                                            "new=n\r\n"
                                            "\r\n"
                                            "[B]\r\n"
                                            "z=\xC9\xFD\r\n"
                                            "[C]\r\n"
                                            "k=v\r\n");
}

// A file with LF line ends gets LF on new lines. A last line with no line end gets one before
// anything is appended. In a section holding only a comment, the new key goes right after the
// header, ahead of the comment.
TEST_F(IniFileTest, WriteFollowsTheFilesLineEnds)
{
    struct Case
    {
        std::string before, section, key, after;
    } cases[] = {
        {"[A]\nx=1\n", "A", "y", "[A]\nx=1\ny=v\n"},
        {"[A]\nx=1", "A", "y", "[A]\nx=1\ny=v\n"},
        {"[A]\nx=1", "B", "y", "[A]\nx=1\n[B]\ny=v\n"},
        {"[A]\r\n;only a comment\r\n", "a", "y", "[A]\r\ny=v\r\n;only a comment\r\n"},
    };
    for (const auto& c : cases) {
        writeBytes(path("f.ini"), c.before);
        IniFile(path("f.ini")).writeString(c.section, c.key, "v");
        EXPECT_EQ(readBytes(path("f.ini")), c.after) << c.before;
    }
}

// The value carries CR LF and a fake [sys] line. Only "42" reads back, [sys] keeps 40 and no third
// section appears, so a value can never begin a line of its own.
TEST_F(IniFileTest, ValueCannotAddLinesToTheFile)
{
    writeBytes(path("setup.ini"), "[playinfo]\r\n[sys]\r\nsoundVolum=40\r\n");
    IniFile ini(path("setup.ini"));
    ini.writeString("playinfo", "userid", "42\r\n[sys]\r\nsoundVolum=89");
    EXPECT_EQ(ini.readString("playinfo", "userid", ""), "42");
    EXPECT_EQ(ini.readString("sys", "soundVolum", ""), "40");
    EXPECT_EQ(sectionNames(path("setup.ini")), (std::vector<std::string>{"playinfo", "sys"}));
}

// Each pair is invalid: an empty section, an empty or blank key, "]" in a section, "=" in a key,
// or a line break in either. Each one throws std::invalid_argument before anything is written, so
// the file is never created.
TEST_F(IniFileTest, RejectsNamesThatCannotStandInTheFile)
{
    IniFile ini(path("setup.ini"));
    std::pair<std::string, std::string> bad[] = {
        {"", "k"}, {"s", ""}, {"s", "  "}, {"a]b", "k"}, {"s", "a=b"}, {"s\n", "k"}, {"s", "k\r"},
    };
    for (const auto& [section, key] : bad)
        EXPECT_THROW(ini.writeString(section, key, "v"), std::invalid_argument) << section << key;
    EXPECT_FALSE(std::filesystem::exists(path("setup.ini")));
}

// Names are read as double-byte text: a lead byte takes the next byte as its trail, so a "]" or
// "=" can be hidden inside a character or stand on its own. An accepted name must round-trip
// exactly. A rejected name must leave the file untouched byte for byte.
TEST_F(IniFileTest, EveryAcceptedNameReadsBackAsItselfAndNoOtherIsAccepted)
{
    struct Case
    {
        std::string section;
        std::string key;
        bool accepted;
    };
    const Case cases[] = {
        {"plain", "key", true},   {"\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4", true}, // GBK text
        {"\x81\x5D", "k", true},                              // "]" as a trail byte
        {"\x81\x5Dx", "k", true}, {"a\x81\x5D]", "k", false}, // a "]" of its own after the pair
        {"s", "\x81\x3B", true}, // a lead byte before ";" stands alone; so does ";"
        {"s", "k;x[y]", true},   // ";" and "[" inside a key are harmless
        {"s", "k\x88", true},    // a lone lead byte before "="
        {"[s", "k", true},        {";s", "k", true},
        {"\x88", "k", false}, // the lead byte would pair with the closing "]"
        {"a\xFE", "k", false},    {"a\x81\x5D\x88", "k", false},
        {"a]", "k", false},       {"\x88]", "k", true}, // "]" as the trail of \x88
        {"s", ";k", false},                             // a comment line
        {"s", " ;k", false},      {"s", "[k]", false},  // a section header
        {"s", "\x88=x", false},                         // "=" is no trail byte: it ends the key
        {"s", "\x81=", false},
    };
    // Each row starts from a fresh file that holds only [other], so earlier rows cannot affect it.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.section) + " " + testing::PrintToString(c.key));
        const std::string file = path("names.ini");
        std::filesystem::remove(file);
        writeBytes(file, "[other]\r\nk=other\r\n");
        IniFile ini(file);
        if (!c.accepted) {
            EXPECT_THROW(ini.writeString(c.section, c.key, "v"), std::invalid_argument);
            EXPECT_EQ(readBytes(file), "[other]\r\nk=other\r\n");
            continue;
        }
        ini.writeString(c.section, c.key, "v");
        // The second write follows the tested one. sectionNames must then list exactly other, the
        // name and after. This shows the new header ended where intended and did not merge with
        // the lines after it.
        ini.writeString("after", "k", "w");
        EXPECT_EQ(ini.readString(c.section, c.key, "missing"), "v");
        EXPECT_EQ(sectionNames(file), (std::vector<std::string>{"other", c.section, "after"}));
        EXPECT_EQ(ini.readSectionValues(c.section), (std::vector<std::string>{c.key + "=v"}));
        EXPECT_EQ(ini.readString("other", "k", ""), "other");
        EXPECT_EQ(ini.readString("after", "k", ""), "w");
    }
}

// Mode 0640 must survive the write. A write that replaces the file through a new one would
// otherwise leave the new file's default mode.
TEST_F(IniFileTest, WriteKeepsTheFilesPermissions)
{
    writeBytes(path("setup.ini"), "[A]\r\nx=1\r\n");
    ::chmod(path("setup.ini").c_str(), 0640);
    IniFile(path("setup.ini")).writeString("A", "x", "2");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path("setup.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// "plain" is a regular file standing where a folder is needed. The runtime_error names the full
// path and gives the reason in the interface's language, and "plain" itself keeps its bytes.
TEST_F(IniFileTest, WriteUnderAFileRaisesWithTheReason)
{
    writeBytes(path("plain"), "not a folder");
    IniFile ini(path("plain") + "/setup.ini");
    try {
        ini.writeString("A", "x", "1");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The search for the path gives a readable failure even if the wording of the message
        // changes. The exact comparison then fixes the whole message.
        EXPECT_NE(std::string(e.what()).find(ini.path()), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()),
                  "无法写入设置文件“" + ini.path() + "”：路径中的一项不是文件夹");
    }
    EXPECT_EQ(readBytes(path("plain")), "not a folder");
}

// The program's own messages are in the interface's language, the system's reason included.
TEST_F(IniFileTest, AFolderInThePlaceOfTheFileRaisesInChinese)
{
    // A folder stands at the file's path. The write fails on reading it, so the message is the
    // read error with its reason.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(path("setup.ini"))));
    IniFile ini(path("setup.ini"));
    try {
        ini.writeString("A", "x", "1");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "无法读取设置文件“" + ini.path() + "”：这是一个文件夹");
    }
    try {
        // An invalid section name raises std::invalid_argument, and the message quotes the name as
        // given.
        IniFile(path("other.ini")).writeString("A]", "x", "1");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "设置的节名无效：“A]”");
    }
}

// Runs f as an unprivileged user when we are root (root writes into any folder), else directly.
// Returns f's result.
bool asUnprivileged(const std::function<bool()>& f)
{
    // Not running as root: f runs in this process.
    if (::geteuid() != 0)
        return f();
    // As root, f runs in a forked child, so this process keeps its rights.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group is changed before the user, since after setuid the process can no longer
        // change its group. Any failed step counts as false.
        bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && f();
        ::_exit(ok ? 0 : 1);
    }
    // The child reports through its exit status. _exit skips the test framework's cleanup in the
    // child, and a killed child counts as false.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The file may be written, but its folder refuses new entries. A write that needs a temporary file
// beside the target must therefore fail, name the path, and leave the old bytes and the folder's
// entries as they were. The parent folder is opened to 0755 so that the unprivileged user can
// reach "ro".
TEST_F(IniFileTest, ReadOnlyFolderRaisesAndKeepsTheOldFile)
{
    const std::string old = "[A]\r\nx=1\r\n";
    std::string folder = path("ro");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    writeBytes(folder + "/setup.ini", old);
    // The file itself may be written: only the folder refuses a new entry.
    ::chmod((folder + "/setup.ini").c_str(), 0666);
    ::chmod(dir.path().toUtf8().constData(), 0755);
    ::chmod(folder.c_str(), 0555);

    bool raised = asUnprivileged([&] {
        try {
            IniFile(folder + "/setup.ini").writeString("A", "x", "2");
            return false;
        } catch (const std::runtime_error& e) {
            return std::string(e.what()).find(folder + "/setup.ini") != std::string::npos;
        }
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(raised);
    EXPECT_EQ(readBytes(folder + "/setup.ini"), old);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"setup.ini"});
}

// SIGXFSZ is ignored so that going over the 64-byte limit makes the write return an error instead
// of killing the test process. The new content is over 200 bytes, so the write must fail partway
// through.
TEST_F(IniFileTest, WriteThatFailsHalfwayKeepsTheOldFileWhole)
{
    // A file size limit below the new content makes the write itself fail after some bytes, as
    // a full disk would; the old file must not have been touched.
    const std::string old = "[A]\r\nx=1\r\n";
    writeBytes(path("setup.ini"), old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        IniFile(path("setup.ini")).writeString("A", "x", std::string(200, 'v'));
    } catch (const std::runtime_error&) {
        raised = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(raised);
    EXPECT_EQ(readBytes(path("setup.ini")), old);
    EXPECT_EQ(folderEntries(dir.path().toStdString()), std::vector<std::string>{"setup.ini"});
}

// The three layouts mix CR LF and LF line ends, leading spaces and a last line without a line end.
// After the mark, the first header must be found by sectionNames, readString, readSectionValues
// and IniText alike. After a write the mark must appear once, at offset 0.
TEST_F(IniFileTest, AByteOrderMarkBeforeTheFirstLineIsNoPartOfIt)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> sections;
    };
    // tosk.ini, setup.ini and the update description as an editor that writes a mark saves them.
    const Case cases[] = {
        {"tosk.ini",
         bom + "[tosk]\r\nSubSys=zelmora\r\n[update]\r\nlocal=http://a/\r\n",
         {"tosk", "update"}},
        {"setup.ini",
         bom + "[playinfo]\nSubSys=zelmora\n[sys]\nSoundVolum=3\n",
         {"playinfo", "sys"}},
        {"zelmora.htm",
         bom + "  [a.exe]\r\nSubSys = zelmora\r\n[b.exe]\r\nsize=1",
         {"a.exe", "b.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        writeBytes(file, c.text);
        IniFile ini(file);
        const std::vector<std::string> names = sectionNames(file);
        ASSERT_EQ(names, c.sections);
        EXPECT_EQ(ini.readString(names.front(), "SubSys", "missing"), "zelmora");
        EXPECT_EQ(ini.readSectionValues(names.front()), std::vector<std::string>{"SubSys=zelmora"});
        EXPECT_EQ(IniText(c.text).sections().front().name, names.front());

        // A write finds the first section under the mark and keeps the mark where it was.
        ini.writeString(names.front(), "SubSys", "other");
        const std::string written = readBytes(file);
        EXPECT_EQ(written.rfind(bom, 0), 0u);
        EXPECT_EQ(written.find(bom, 1), std::string::npos);
        EXPECT_EQ(sectionNames(file), names);
        EXPECT_EQ(ini.readString(names.front(), "SubSys", "missing"), "other");
    }
    // Only at the start: elsewhere the bytes belong to the line.
    writeBytes(path("inner.ini"), "[a]\r\n" + bom + "[b]\r\nk=1\r\n");
    EXPECT_EQ(sectionNames(path("inner.ini")), std::vector<std::string>{"a"});
}

// The child is killed by SIGXFSZ partway through writing the temporary file, which leaves a real
// leftover beside setup.ini. removeLeftovers must then remove only that file.
TEST_F(IniFileTest, ATemporaryFileThatAKilledWriteLeftIsRemovedAndNothingElse)
{
    const std::string old = "[A]\r\nx=1\r\n";
    const std::string file = path("setup.ini");
    writeBytes(file, old);
    // A write killed halfway: the file size limit ends the writing process with SIGXFSZ, as a
    // kill before the rename would, with part of the new file written.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit small{64, 64};
        std::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            IniFile(file).writeString("A", "x", std::string(200, 'v'));
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFSIGNALED shows the child died partway through the write, not at its _exit(0).
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::vector<std::string> left = folderEntries(dir.path().toStdString());
    // The two entries are the leftover temporary file and setup.ini. The leftover sorts first
    // because "." comes before "s".
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].rfind(".setup.ini.", 0), 0u);
    EXPECT_EQ(readBytes(file), old);

    // Beside it, what is not ours stays: other names, other files' leftovers, a folder.
    const std::vector<std::string> others = {".setup.ini.abc",    ".setup.ini.ABCDEFG",
                                             ".setup.ini.ab-def", "setup.ini.ABCDEF",
                                             ".other.ini.ABCDEF", ".setup.ini"};
    for (const std::string& name : others)
        writeBytes(path(name), "x");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(path(".setup.ini.folder"))));
    IniFile(file).removeLeftovers();
    std::vector<std::string> expected = others;
    expected.push_back(".setup.ini.folder");
    expected.push_back("setup.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(dir.path().toStdString()), expected);
    EXPECT_EQ(readBytes(file), old);
}

} // namespace
