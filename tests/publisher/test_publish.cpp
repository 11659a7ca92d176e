/*
 * Runs the publisher command as a child process from the application's folder and checks what it
 * leaves on disk. keygen must write a key pair with fixed sizes and modes; sign must write a
 * description whose section names, dates, sizes and signatures the updater's own readers and key
 * verify. Bad input must be refused with an error and no description or partial copy left behind,
 * without blocking on pipes or writing through links. Each test works in its own temporary root
 * holding keys/ and release/.
 */
#include "app_path.h"
#include "codepage.h"
#include "entry_names.h"
#include "file_bytes.h"
#include "ini_file.h"
#include "ini_sections.h"
#include "publisher_key.h"
#include "regional_settings.h"
#include "release_signing.h"
#include "update_entry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// What one run of the command gave; exitCode stays -1 unless the process finished normally in
// time.
struct CommandRun
{
    int exitCode = -1;
    std::string errors;
    std::string output;
};

// Runs the publisher's command with args and waits for it, at most timeoutMs (then it is killed
// and the exit code is -1).
CommandRun publish(const QStringList& args, int timeoutMs = 60000)
{
    QProcess process;
    process.start(QString::fromStdString(AppPath() + "zelmora-publish"), args);
    CommandRun run;
    // A crash, or a run that does not finish within timeoutMs, keeps the exit code -1, which no
    // test expects.
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError().toStdString();
    run.output = process.readAllStandardOutput().toStdString();
    return run;
}

mode_t modeOf(const fs::path& file)
{
    struct stat st
    {
    };
    // The permission bits including the special ones, 0 when stat fails, so a missing file fails
    // the mode checks instead of aborting.
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool allHex(const std::string& text)
{
    // Only lower-case hex digits pass; an empty string also passes, so the tests check the length
    // separately.
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void setModified(const fs::path& file, std::time_t when)
{
    // Access and modification times are both set to when, in whole seconds.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::string localText(std::time_t when, const char* format)
{
    std::tm local{};
    // The time is formatted in the local time zone, which is what the expected dates are compared
    // against.
    localtime_r(&when, &local);
    char buffer[128];
    // Only the length strftime returns is kept; a result that does not fit the 128 bytes gives 0
    // and so an empty string.
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

class Publish : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only the paths are set: keygen creates keys/ and each test creates release/ itself.
        root = dir.path().toStdString();
        keys = root + "/keys";
        release = root + "/release";
    }

    // keygen into keys/, which must succeed.
    void keygen()
    {
        const CommandRun run = publish({"keygen", QString::fromStdString(keys)});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }

    std::string publicKey() const
    {
        std::string text = readBytes(keys + "/publisher.pub");
        // The public key is the first line of publisher.pub, without its line break.
        return text.substr(0, text.find('\n'));
    }

    QTemporaryDir dir;
    std::string root;
    std::string keys;
    std::string release;
};

TEST_F(Publish, KeygenWritesAnOwnerOnlySecretAndTheConfigurableKey)
{
    keygen();
    const std::string secret = readBytes(keys + "/publisher.secret");
    const std::string pub = readBytes(keys + "/publisher.pub");
    EXPECT_EQ(modeOf(keys + "/publisher.secret"), 0600u);
    EXPECT_EQ(modeOf(keys + "/publisher.pub"), 0644u);
    // The secret is 128 hex characters plus a line break, the public key 64 plus a line break.
    ASSERT_EQ(secret.size(), 129u);
    ASSERT_EQ(pub.size(), 65u);
    EXPECT_EQ(secret.back(), '\n');
    EXPECT_EQ(pub.back(), '\n');
    EXPECT_TRUE(allHex(secret.substr(0, 128)));
    EXPECT_TRUE(allHex(pub.substr(0, 64)));
    EXPECT_TRUE(PublisherKey(publicKey()).usable());
    // The secret holds its public half, and reads back as the same pair.
    EXPECT_EQ(secret.substr(64, 64), publicKey());
    EXPECT_EQ(readSecretKeyFile(keys + "/publisher.secret").publicKeyHex(), publicKey());

    // A second keygen into the same folder keeps the first pair; one elsewhere makes another.
    const CommandRun again = publish({"keygen", QString::fromStdString(keys)});
    // A second keygen into the same folder fails with "exists already" and leaves the secret's
    // bytes unchanged.
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.errors.find("exists already"), std::string::npos) << again.errors;
    EXPECT_EQ(readBytes(keys + "/publisher.secret"), secret);
    // keygen creates a folder that does not exist yet.
    ASSERT_EQ(publish({"keygen", QString::fromStdString(root + "/other")}).exitCode, 0);
    EXPECT_NE(readBytes(root + "/other/publisher.pub"), pub);
}

TEST_F(Publish, ASignedReleaseIsWhatTheUpdaterVerifies)
{
    keygen();
    // "昞" is 0x95 0x5C in code page 936: its second byte is the "\" byte.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.exe", "the program"},  {"sub/b.dll", std::string(70000, 'b')},
        {"中文/说明.txt", "说明"}, {"昞/data.bin", std::string("\0\1\2", 3)},
        {"empty.dat", ""},
    };
    std::time_t when = 1'700'000'000;
    for (const auto& [name, bytes] : files) {
        fs::create_directories(fs::path(release + "/" + name).parent_path());
        writeBytes(release + "/" + name, bytes);
        // Each file is dated 3601 seconds after the one before, starting at 1700003601, so every
        // entry's date differs.
        setModified(release + "/" + name, when += 3601);
    }
    // The description written into the release folder itself is not listed.
    const std::string description = release + "/zelmora.htm";
    const CommandRun run =
        publish({"sign", "--key", QString::fromStdString(keys + "/publisher.secret"),
                 "--date-format", "%Y-%m-%d %H:%M:%S", QString::fromStdString(release),
                 QString::fromStdString(description)});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const IniFile ini(description);
    // Section names are the code-page-936 bytes of each path, with "\" between folders.
    const std::vector<std::string> expected = {
        toCp936(QStringLiteral("a.exe")),        toCp936(QStringLiteral("empty.dat")),
        toCp936(QStringLiteral("sub\\b.dll")),   toCp936(QStringLiteral("中文\\说明.txt")),
        toCp936(QStringLiteral("昞\\data.bin")),
    };
    // The order of the sections is not checked, so both lists are sorted before comparing.
    std::vector<std::string> sections = sectionNames(description);
    std::sort(sections.begin(), sections.end());
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sections, sortedExpected);
    // The folder name's bytes end in "\" before the separator itself, so the section holds that
    // byte twice in a row.
    EXPECT_EQ(expected[4].substr(0, 3), "\x95\x5C\\");

    const PublisherKey key(publicKey());
    // when is reset so the loop replays the same dates in the same order as the files were
    // written.
    when = 1'700'000'000;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, bytes] = files[i];
        SCOPED_TRACE(name);
        const std::string section = toCp936(QString::fromStdString(name).replace('/', '\\'));
        const std::string dateTime = ini.readString(section, "datetime", "");
        EXPECT_EQ(dateTime, localText(when += 3601, "%Y-%m-%d %H:%M:%S"));
        EXPECT_EQ(ini.readString(section, "size", ""), std::to_string(bytes.size()));
        const std::string signature = ini.readString(section, "signature", "");
        EXPECT_EQ(signature.size(), 128u);
        // Checked as the updater checks it: under the entry's path, with the description's date.
        const auto path = entryPath(section);
        ASSERT_TRUE(path);
        const std::string file = release + "/" + name;
        EXPECT_TRUE(key.verifies(*path, dateTime, bytes.size(), signature, file));
        // A changed date or size fails verification, so both are covered by the signature.
        EXPECT_FALSE(key.verifies(*path, dateTime + "0", bytes.size(), signature, file));
        EXPECT_FALSE(key.verifies(*path, dateTime, bytes.size() + 1, signature, file));
    }
    // And as the updater reads the description.
    for (const UpdateEntry& entry : readUpdateEntries(description)) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(entry.path);
        // The entry's path, read back from code page 936, names the file in the release.
        const std::string file = release + "/" + fromCp936(*entry.path).toStdString();
        ASSERT_TRUE(entry.size);
        EXPECT_EQ(*entry.size, fs::file_size(file));
        EXPECT_TRUE(signedByPublisher(key, entry, file));
    }
}

TEST_F(Publish, TheDefaultDateIsTheUpdatersShortDateAndTime)
{
    keygen();
    fs::create_directories(release);
    writeBytes(release + "/a.exe", "x");
    const std::time_t when = 1'700'000'001;
    setModified(release + "/a.exe", when);
    const CommandRun run =
        publish({"sign", "--key", QString::fromStdString(keys + "/publisher.secret"),
                 QString::fromStdString(release), QString::fromStdString(root + "/zelmora.htm")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string dateTime = IniFile(root + "/zelmora.htm").readString("a.exe", "datetime", "");
    // Without --date-format the date is the regional short date followed by %H:%M:%S.
    EXPECT_EQ(dateTime, localText(when, (Regional::shortDateFormat() + " %H:%M:%S").c_str()));
    // The updater reads it back to the very second.
    EXPECT_EQ(Regional::parseDateTime(dateTime).toSecsSinceEpoch(), when);
}

TEST_F(Publish, RefusesWhatTheUpdaterCouldNotTakeAndWritesNoDescription)
{
    keygen();
    const std::string secret = keys + "/publisher.secret";
    const std::string loose = root + "/loose.secret";
    struct Case
    {
        const char* name;
        // The release's files (a path below the release and its length; a long one is sparse).
        std::vector<std::pair<std::string, std::uint64_t>> files;
        std::string key;
        QStringList options;
        const char* error;
        // The mode given to the loose copy of the secret; the real secret is left at 0600.
        mode_t keyMode = 0600;
    };
    // 2^31 is 2147483648, one byte more than the largest file the updater takes.
    const std::uint64_t twoGiB = std::uint64_t{1} << 31;
    const Case cases[] = {
        {"a character code page 936 lacks",
         {{"\xF0\x9F\x98\x80.txt", 1}},
         secret,
         {},
         "code page 936"},
        {"a name the updater refuses", {{"c:d.txt", 1}}, secret, {}, "refuses"},
        {"the name of the updater's journal", {{"install.journal", 1}}, secret, {}, "own files"},
        {"a file in the updater's backup folder",
         {{"backup/zelmora.bak", 1}},
         secret,
         {},
         "own files"},
        {"a name the description cannot carry", {{"a]b.txt", 1}}, secret, {}, "cannot name"},
        {"a \\ in a file's name", {{"a\\b.txt", 1}}, secret, {}, "cannot name"},
        {"a \\ in a folder's name", {{"sub\\dir/b.txt", 1}}, secret, {}, "cannot name"},
        {"the public key for a secret",
         {{"a.txt", 1}},
         keys + "/publisher.pub",
         {},
         "secret key",
         0644},
        {"a secret key that others may read", {{"a.txt", 1}}, loose, {}, "too open", 0604},
        {"a secret key that its group may read", {{"a.txt", 1}}, loose, {}, "too open", 0640},
        {"a secret key that its group may write", {{"a.txt", 1}}, loose, {}, "too open", 0620},
        {"an empty date format", {{"a.txt", 1}}, secret, {"--date-format", ""}, "date format"},
        {"a date format that gives a line break",
         {{"a.txt", 1}},
         secret,
         {"--date-format", "%Y\n[evil]"},
         "line break"},
        {"a date format that gives a tab",
         {{"a.txt", 1}},
         secret,
         {"--date-format", "%Y%t%m"},
         "control character"},
        {"a date format that gives a carriage return",
         {{"a.txt", 1}},
         secret,
         {"--date-format", "%Y\r"},
         "control character"},
        {"a date that the updater reads without its blanks",
         {{"a.txt", 1}},
         secret,
         {"--date-format", "%Y %H "},
         "reads otherwise"},
        {"a date that the updater reads without its quotes",
         {{"a.txt", 1}},
         secret,
         {"--date-format", "'%Y'"},
         "reads otherwise"},
        {"a file of 2^31 bytes", {{"a.txt", 1}, {"big.bin", twoGiB}}, secret, {}, "2147483647"},
        {"a file longer than that", {{"big.bin", twoGiB + 4096}}, secret, {}, "2147483647"},
        {"an empty release", {}, secret, {}, "no file"},
        {"a release that holds only folders", {{"sub/", 0}}, secret, {}, "no file"},
    };
    const std::string description = root + "/zelmora.htm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(release);
        fs::create_directories(release);
        for (const auto& [name, length] : c.files) {
            const std::string file = release + "/" + name;
            fs::create_directories(fs::path(file).parent_path());
            if (!name.ends_with("/"))
                writeBytes(file, std::string(std::min<std::uint64_t>(length, 1), 'x'));
            // resize_file makes the long files sparse, so no gigabytes are written.
            if (length > 1)
                fs::resize_file(file, length);
        }
        // Only the loose copy gets the case's mode, so the real secret stays usable for the other
        // cases.
        if (c.key == loose) {
            fs::copy_file(secret, loose, fs::copy_options::overwrite_existing);
            ASSERT_EQ(::chmod(loose.c_str(), c.keyMode), 0);
        }
        QStringList args = {"sign", "--key", QString::fromStdString(c.key)};
        args << c.options << QString::fromStdString(release) << QString::fromStdString(description);
        const CommandRun run = publish(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        // A refusal leaves neither the description nor its .partial copy.
        EXPECT_FALSE(fs::exists(description));
        EXPECT_FALSE(fs::exists(description + ".partial"));
    }
    fs::remove_all(release);
    // sign without a key or a description, and no arguments at all, are usage errors with exit
    // code 2.
    EXPECT_EQ(publish({"sign", QString::fromStdString(release)}).exitCode, 2);
    EXPECT_EQ(publish({}).exitCode, 2);
}

TEST_F(Publish, TheLargestFileTheUpdaterTakesPassesTheChecks)
{
    keygen();
    // Not signed here (that would read 2 GiB): a file one byte longer is refused before any
    // signing, and this one gets past that check to the signing of the other file's error.
    fs::create_directories(release);
    writeBytes(release + "/a.bin", "x");
    // 2147483647 bytes, the largest size the updater takes, made sparse.
    fs::resize_file(release + "/a.bin", 2147483647);
    writeBytes(release + "/b]c.txt", "x");
    const CommandRun run =
        publish({"sign", "--key", QString::fromStdString(keys + "/publisher.secret"),
                 QString::fromStdString(release), QString::fromStdString(root + "/zelmora.htm")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("cannot name"), std::string::npos) << run.errors;
    // The error names only the bad name, so the size check let the large file through.
    EXPECT_EQ(run.errors.find("2147483647"), std::string::npos) << run.errors;
}

TEST_F(Publish, HelpPrintsTheUsageOnStandardOutput)
{
    for (const QStringList& args :
         {QStringList{"--help"}, QStringList{"sign", "--help"}, QStringList{"-h"},
          QStringList{"help"}, QStringList{"sign", "-h"}, QStringList{"keygen", "-h"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess process;
        process.start(QString::fromStdString(AppPath() + "zelmora-publish"), args);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const std::string out = process.readAllStandardOutput().toStdString();
        // rfind with position 0 matches only at the start, so the usage must begin with the keygen
        // line.
        EXPECT_EQ(out.rfind("usage: zelmora-publish keygen DIR\n", 0), 0u) << out;
        EXPECT_NE(out.find("zelmora-publish sign --key SECRET"), std::string::npos);
        // Help writes nothing to standard error, whichever form asks for it.
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
    }
}

TEST_F(Publish, SignSaysWhatItSigned)
{
    keygen();
    fs::create_directories(release + "/sub");
    writeBytes(release + "/a.exe", "the program");
    writeBytes(release + "/sub/说明.txt", std::string(70000, 's'));
    setModified(release + "/a.exe", 1'700'000'001);
    setModified(release + "/sub/说明.txt", 1'700'000'002);
    const std::string description = root + "/zelmora.htm";
    const CommandRun run =
        publish({"sign", "--key", QString::fromStdString(keys + "/publisher.secret"),
                 "--date-format", "%Y-%m-%d %H:%M:%S", QString::fromStdString(release),
                 QString::fromStdString(description)});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.errors.empty()) << run.errors;
    // One line per file with its "\" path, byte count and date, then the totals (11 + 70000 =
    // 70011 bytes) and the description's size.
    const std::string expected =
        "  a.exe  11 bytes  " + localText(1'700'000'001, "%Y-%m-%d %H:%M:%S") + "\n" +
        "  sub\\说明.txt  70000 bytes  " + localText(1'700'000'002, "%Y-%m-%d %H:%M:%S") + "\n" +
        "signed 2 files, 70011 bytes, with the key whose public half is " + publicKey() + "\n" +
        "wrote " + description + " (" + std::to_string(fs::file_size(description)) + " bytes)\n";
    EXPECT_EQ(run.output, expected);
}

TEST_F(Publish, SignsOnlyWhatTheUpdaterInstallsAndNeverWaitsOnOrWritesThroughWhatStandsThere)
{
    keygen();
    const std::string secret = keys + "/publisher.secret";
    const std::string outside = root + "/outside.txt";
    struct Case
    {
        const char* name;
        // The release's files, each with one byte.
        std::vector<std::string> files;
        // Plants what the case is about; given the key and the description it sets them.
        std::function<void(std::string& key, std::string& description)> plant;
        // The expected exit code: 0 for a case that must be signed, 1 for a refusal.
        int exitCode;
        // Part of the error for a refusal.
        const char* error;
        // The sections of the description written.
        std::vector<std::string> sections;
    };
    const std::string inside = release + "/zelmora.htm";
    const std::string beside = root + "/zelmora.htm";
    // Names that differ only in the case of a letter would be one file for the updater and are
    // refused "as one". Names whose trail bytes happen to be letters are not treated that way. A
    // pipe or a link standing at the key or at the .partial copy must neither block the run nor be
    // written through.
    const Case cases[] = {
        {"names that differ in the case of a letter only", {"A.txt", "a.txt"}, {}, 1, "as one", {}},
        {"folders that differ in the case of a letter only",
         {"Sub/x.txt", "sub/x.txt"},
         {},
         1,
         "as one",
         {}},
        // 0x81 0x41 and 0x81 0x61: their trail bytes are the bytes of "A" and "a".
        {"double-byte characters whose trail bytes are letters",
         {"丄.txt", "乤.txt"},
         {},
         0,
         "",
         {toCp936(QStringLiteral("丄.txt")), toCp936(QStringLiteral("乤.txt"))}},
        {"a pipe for the key",
         {"a.txt"},
         [&](std::string& key, std::string&) {
             key = root + "/key.fifo";
             ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
         },
         1,
         "is not a file",
         {}},
        {"the public key for the secret",
         {"a.txt"},
         [&](std::string& key, std::string&) { key = keys + "/publisher.pub"; },
         1,
         "holds a public key (publisher.pub), not the secret key",
         {}},
        {"a link at the description's copy",
         {"a.txt"},
         [&](std::string&, std::string& description) {
             fs::create_symlink(outside, description + ".partial");
         },
         0,
         "",
         {"a.txt"}},
        {"a pipe at the description's copy",
         {"a.txt"},
         [&](std::string&, std::string& description) {
             ASSERT_EQ(::mkfifo((description + ".partial").c_str(), 0600), 0);
         },
         0,
         "",
         {"a.txt"}},
        {"a copy of the description left in the release",
         {"a.txt", "zelmora.htm.partial"},
         [&](std::string&, std::string& description) { description = inside; },
         0,
         "",
         {"a.txt"}},
        {"a link at that copy in the release",
         {"a.txt"},
         [&](std::string&, std::string& description) {
             description = inside;
             fs::create_symlink(outside, description + ".partial");
         },
         0,
         "",
         {"a.txt"}},
        {"another description's copy left in the release",
         {"a.txt", "old.htm.partial"},
         {},
         1,
         "did not finish",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(release);
        fs::create_directories(release);
        // Leftovers of the previous case in the root are removed, and the outside file is
        // rewritten with a fixed date, so any write through a link shows in its bytes or its time.
        for (const char* name : {"/key.fifo", "/zelmora.htm", "/zelmora.htm.partial"})
            fs::remove(root + name);
        writeBytes(outside, "outside");
        setModified(outside, 1'600'000'000);
        for (const std::string& name : c.files) {
            fs::create_directories(fs::path(release + "/" + name).parent_path());
            writeBytes(release + "/" + name, "x");
        }
        std::string key = secret;
        std::string description = beside;
        if (c.plant)
            c.plant(key, description);

        const CommandRun run =
            publish({"sign", "--key", QString::fromStdString(key), QString::fromStdString(release),
                     QString::fromStdString(description)},
                    10000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        // For cases without an error the empty text is always found, so only refusals check their
        // message.
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        if (c.exitCode != 0) {
            // symlink_status makes a link left at the description count as existing even if its
            // target does not.
            EXPECT_FALSE(fs::exists(fs::symlink_status(description)));
        } else {
            std::vector<std::string> sections = sectionNames(description);
            EXPECT_EQ(sections, c.sections);
            EXPECT_FALSE(fs::exists(fs::symlink_status(description + ".partial")));
        }
        // No case may be refused because of the key's permissions; each must reach its own check.
        EXPECT_EQ(run.errors.find("too open"), std::string::npos) << run.errors;
        // Nothing outside was written.
        EXPECT_EQ(readBytes(outside), "outside");
        struct stat st
        {
        };
        ASSERT_EQ(::stat(outside.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1'600'000'000);
    }
}

TEST_F(Publish, APipeInAFilesPlaceIsRefusedWithoutWaiting)
{
    // A pipe that takes a release file's place after the release was listed: the signing must
    // neither wait on it nor sign it.
    fs::create_directories(release);
    const std::string pipe = release + "/a.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const PublisherKeyPair pair = PublisherKeyPair::fromSeed({});
    // signEntryFile must throw PublisherError for a path that is a pipe, instead of blocking on
    // opening it.
    EXPECT_THROW(signEntryFile(pair, "a.txt", "2026-01-01 00:00:00", 0, pipe), PublisherError);
}

} // namespace
