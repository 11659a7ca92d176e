#include "publisher_key.h"

#include "entry_names.h"
#include "file_bytes.h"
#include "update_pages.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(PublisherKey, VerifiesOnlyTheSignedFileUnderItsNameAndDate)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    const std::string bytes = "the published program";
    const std::string date = "03/10/26 10:20:32";
    const std::string good = testPublisherSignature("bin/a.exe", date, bytes);
    const PublisherKey key(testPublisherKey());
    ASSERT_TRUE(key.usable());

    struct Case
    {
        const char* name;
        std::string fileBytes;
        std::string entry;
        std::string dateTime;
        std::string signature;
        bool verifies;
    };
    std::string flipped = bytes;
    flipped[3] ^= 1;
    std::string badSignature = good;
    badSignature[10] = badSignature[10] == '0' ? '1' : '0';
    const Case cases[] = {
        {"the signed file", bytes, "bin/a.exe", date, good, true},
        {"incomplete", bytes.substr(0, 10), "bin/a.exe", date, good, false},
        {"longer", bytes + "x", "bin/a.exe", date, good, false},
        {"one bit changed", flipped, "bin/a.exe", date, good, false},
        {"under another name", bytes, "bin/b.exe", date, good, false},
        {"with another date", bytes, "bin/a.exe", "03/10/26 10:20:34", good, false},
        {"signature changed", bytes, "bin/a.exe", date, badSignature, false},
        {"signature cut", bytes, "bin/a.exe", date, good.substr(0, 126), false},
        {"signature with a blank", bytes, "bin/a.exe", date, " " + good.substr(1), false},
        {"no signature", bytes, "bin/a.exe", date, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.fileBytes);
        EXPECT_EQ(key.verifies(c.entry, c.dateTime, c.signature, path), c.verifies);
    }
    EXPECT_FALSE(key.verifies("bin/a.exe", date, good, path + ".missing"));
    EXPECT_FALSE(key.verifies("bin/a.exe", date, good, dir.path().toStdString()));
}

TEST(PublisherKey, AKeyThatIsNotOneVerifiesNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    writeBytes(path, "bytes");
    const std::string signature = testPublisherSignature("a.exe", "", "bytes");
    std::string otherKey = testPublisherKey();
    otherKey[0] = otherKey[0] == 'a' ? 'b' : 'a';
    for (const std::string& hex : {std::string(), testPublisherKey().substr(2),
                                   testPublisherKey() + "00", std::string(64, 'g'), otherKey}) {
        SCOPED_TRACE(hex);
        EXPECT_FALSE(PublisherKey(hex).verifies("a.exe", "", signature, path));
    }
    EXPECT_TRUE(PublisherKey(testPublisherKey()).verifies("a.exe", "", signature, path));
}

TEST(PublisherKey, WithoutAConfiguredKeyASignedFileIsRefused)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    writeBytes(path, "bytes");
    const std::string signature = testPublisherSignature("a.exe", "03/10/26 10:20:32", "bytes");
    EXPECT_FALSE(PublisherKey("").usable());
    EXPECT_FALSE(PublisherKey("").verifies("a.exe", "03/10/26 10:20:32", signature, path));
}

TEST(PublisherKey, ANameWhoseCharacterEndsInTheBackslashByteIsSignedAsTheUpdaterReadsIt)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/data.bin";
    writeBytes(path, "bytes");
    const PublisherKey key(testPublisherKey());
    // 0x95 0x5C is one character of code page 936; only the "\" after it stands between folders.
    struct Case
    {
        std::string name;
        std::string path;
    };
    const Case cases[] = {
        {"\x95\x5C\\data.bin", "\x95\x5C/data.bin"},
        {"sub\\\x95\x5C.bin", "sub/\x95\x5C.bin"},
        {"\x95\x5C\x95\x5C", "\x95\x5C\x95\x5C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(entryPath(c.name), c.path);
        const std::string signature = testPublisherSignature(c.name, "03/10/26 10:20:32", "bytes");
        EXPECT_TRUE(key.verifies(*entryPath(c.name), "03/10/26 10:20:32", signature, path));
    }
}

TEST(PublisherKey, TheBuildToolsConfigureTheTestPublishersKey)
{
    // tools/build.sh gives the tests' and the demonstration's builds this key; it must be the one
    // the test service signs with.
    std::ifstream in(ZELMORA_SOURCE_DIR "/tools/test_publisher_key");
    std::string configured;
    std::getline(in, configured);
    EXPECT_EQ(configured, testPublisherKey());
}

} // namespace
