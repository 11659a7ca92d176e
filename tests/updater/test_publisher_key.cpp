#include "publisher_key.h"

#include "entry_names.h"
#include "file_bytes.h"
#include "release_signing.h"
#include "update_entry.h"
#include "update_pages.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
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
        std::uint64_t size;
        std::string signature;
        bool verifies;
    };
    const std::uint64_t size = bytes.size();
    std::string flipped = bytes;
    flipped[3] ^= 1;
    std::string badSignature = good;
    badSignature[10] = badSignature[10] == '0' ? '1' : '0';
    const Case cases[] = {
        {"the signed file", bytes, "bin/a.exe", date, size, good, true},
        {"incomplete", bytes.substr(0, 10), "bin/a.exe", date, size, good, false},
        {"longer", bytes + "x", "bin/a.exe", date, size, good, false},
        {"one bit changed", flipped, "bin/a.exe", date, size, good, false},
        {"under another name", bytes, "bin/b.exe", date, size, good, false},
        {"with another date", bytes, "bin/a.exe", "03/10/26 10:20:34", size, good, false},
        {"described as longer", bytes, "bin/a.exe", date, size + 1, good, false},
        {"described as shorter", bytes, "bin/a.exe", date, size - 1, good, false},
        {"longer, and described so", bytes + "x", "bin/a.exe", date, size + 1, good, false},
        {"shorter, and described so", bytes.substr(0, 10), "bin/a.exe", date, 10, good, false},
        {"signature changed", bytes, "bin/a.exe", date, size, badSignature, false},
        {"signature cut", bytes, "bin/a.exe", date, size, good.substr(0, 126), false},
        {"signature with a blank", bytes, "bin/a.exe", date, size, " " + good.substr(1), false},
        {"no signature", bytes, "bin/a.exe", date, size, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.fileBytes);
        EXPECT_EQ(key.verifies(c.entry, c.dateTime, c.size, c.signature, path), c.verifies);
    }
    EXPECT_FALSE(key.verifies("bin/a.exe", date, size, good, path + ".missing"));
    EXPECT_FALSE(key.verifies("bin/a.exe", date, size, good, dir.path().toStdString()));
}

// The Ed25519ph signature (128 hex digits) of message with the test publisher's key, made here by
// hand to see what exactly the updater takes as signed.
std::string signedByHand(const std::string& message)
{
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_final_create(&state, signature.data(), nullptr,
                             testPublisherKeyPair().secretKey.data());
    char hex[2 * crypto_sign_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, signature.data(), signature.size());
    return hex;
}

std::string nul(const std::string& text)
{
    return text + '\0';
}

TEST(PublisherKey, TheSignatureBindsTheSizeItWasMadeFor)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    const std::string bytes = "the published program";
    const std::string date = "03/10/26 10:20:32";
    const std::uint64_t size = bytes.size();
    const PublisherKey key(testPublisherKey());
    writeBytes(path, bytes);

    // What the publisher signs: the path, the date and the size in decimal digits, each ending in
    // a NUL byte, then the bytes.
    const std::string made = signedByHand(nul("bin/a.exe") + nul(date) + nul("21") + bytes);
    EXPECT_EQ(made, testPublisherSignature("bin\\a.exe", date, bytes));
    EXPECT_TRUE(key.verifies("bin/a.exe", date, size, made, path));

    // A signature of these bytes made for another size is no signature of this file, whatever
    // size the description gives.
    for (const std::uint64_t signedSize : {size - 1, size + 1, std::uint64_t{0}}) {
        SCOPED_TRACE(signedSize);
        const std::string other =
            signedByHand(nul("bin/a.exe") + nul(date) + nul(std::to_string(signedSize)) + bytes);
        EXPECT_FALSE(key.verifies("bin/a.exe", date, size, other, path));
        EXPECT_FALSE(key.verifies("bin/a.exe", date, signedSize, other, path));
    }
    // Nor is one that binds no size.
    EXPECT_FALSE(key.verifies("bin/a.exe", date, size,
                              signedByHand(nul("bin/a.exe") + nul(date) + bytes), path));
}

TEST(PublisherKey, AnEntryWithoutAUsableSizeIsNeverTheSignedFile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string bytes = "the published program";
    const std::string date = "03/10/26 10:20:32";
    const std::string signature = testPublisherSignature("a.exe", date, bytes);
    writeBytes(folder + "/a.exe", bytes);
    const PublisherKey key(testPublisherKey());
    struct Case
    {
        std::optional<std::string> sizeLine;
        std::optional<std::uint64_t> size;
        bool verifies;
    };
    const Case cases[] = {
        {"size=21", 21, true},
        {"size=22", 22, false},
        {"size=20", 20, false},
        {std::nullopt, std::nullopt, false},
        {"size=", std::nullopt, false},
        {"size=21x", std::nullopt, false},
        {"size=-21", std::nullopt, false},
        {"size=+21", std::nullopt, false},
        {"size=0x15", std::nullopt, false},
        {"size=21.0", std::nullopt, false},
        {"size=99999999999999999999", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeLine.value_or("no size"));
        writeBytes(folder + "/zelmora.htm", "[a.exe]\r\ndatetime=" + date + "\r\n" +
                                                (c.sizeLine ? *c.sizeLine + "\r\n" : "") +
                                                "signature=" + signature + "\r\n");
        const std::vector<UpdateEntry> entries = readUpdateEntries(folder + "/zelmora.htm");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].size, c.size);
        EXPECT_EQ(signedByPublisher(key, entries[0], folder + "/a.exe"), c.verifies);
    }
}

TEST(PublisherKey, ALargeFileIsVerifiedAsItIsRead)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/large.bin";
    constexpr std::uint64_t size = (std::uint64_t{64} << 20) + 12345;
    {
        // Not a multiple of the reading blocks, and not the same in every block.
        std::ofstream out(path, std::ios::binary);
        std::string block(std::size_t{1} << 20, '\0');
        std::uint32_t x = 7;
        for (std::uint64_t done = 0; done < size; done += block.size()) {
            for (char& c : block)
                c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
            out.write(block.data(), static_cast<std::streamsize>(
                                        std::min<std::uint64_t>(block.size(), size - done)));
        }
    }
    ASSERT_EQ(std::filesystem::file_size(path), size);
    const std::string date = "03/10/26 10:20:32";
    const std::string signature =
        signEntryFile(testPublisherKeyPair(), "large.bin", date, size, path);
    const PublisherKey key(testPublisherKey());
    EXPECT_TRUE(key.verifies("large.bin", date, size, signature, path));

    const auto changeByteAt = [&](std::uint64_t offset) {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(static_cast<std::streamoff>(offset));
        const char c = static_cast<char>(file.get() ^ 1);
        file.seekp(static_cast<std::streamoff>(offset));
        file.put(c);
    };
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{1} << 20, size - 1}) {
        SCOPED_TRACE(offset);
        changeByteAt(offset);
        EXPECT_FALSE(key.verifies("large.bin", date, size, signature, path));
        changeByteAt(offset);
        EXPECT_TRUE(key.verifies("large.bin", date, size, signature, path));
    }
    std::filesystem::resize_file(path, size + 1);
    EXPECT_FALSE(key.verifies("large.bin", date, size, signature, path));
    EXPECT_FALSE(key.verifies("large.bin", date, size + 1, signature, path));
    std::filesystem::resize_file(path, size - 1);
    EXPECT_FALSE(key.verifies("large.bin", date, size, signature, path));
    EXPECT_FALSE(key.verifies("large.bin", date, size - 1, signature, path));
    // The publisher does not sign a file that is not as long as it says.
    EXPECT_THROW(signEntryFile(testPublisherKeyPair(), "large.bin", date, size, path),
                 PublisherError);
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
        EXPECT_FALSE(PublisherKey(hex).verifies("a.exe", "", 5, signature, path));
    }
    EXPECT_TRUE(PublisherKey(testPublisherKey()).verifies("a.exe", "", 5, signature, path));
}

TEST(PublisherKey, WithoutAConfiguredKeyASignedFileIsRefused)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    writeBytes(path, "bytes");
    const std::string signature = testPublisherSignature("a.exe", "03/10/26 10:20:32", "bytes");
    EXPECT_FALSE(PublisherKey("").usable());
    EXPECT_FALSE(PublisherKey("").verifies("a.exe", "03/10/26 10:20:32", 5, signature, path));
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
        EXPECT_TRUE(key.verifies(*entryPath(c.name), "03/10/26 10:20:32", 5, signature, path));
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
